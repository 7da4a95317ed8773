/*
 * Asks GDI for the glyphs of a four-character title in four faces and fails for a character
 * reported missing.
 */
#include <windows.h>

#include <gtest/gtest.h>

namespace {

// The faces the program asks for have every glyph of a typical drawing title.
TEST(Fonts, FacesCoverChineseText) {
    const wchar_t text[] = L"线号图纸";
    HDC dc = CreateCompatibleDC(nullptr);
    for (const wchar_t* face : {L"Microsoft YaHei", L"Microsoft YaHei UI", L"SimSun", L"Segoe UI"}) {
        HFONT font =
            CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
        ASSERT_NE(font, nullptr);
        HGDIOBJ previous = SelectObject(dc, font);
        WORD glyphs[4] = {};
        // The flag makes a missing character come back as 0xffff instead of the font's default
        // glyph, and the loop below tests for that value.
        ASSERT_EQ(GetGlyphIndicesW(dc, text, 4, glyphs, GGI_MARK_NONEXISTING_GLYPHS), 4u);
        for (const WORD g : glyphs) {
            char name[64];
            WideCharToMultiByte(CP_UTF8, 0, face, -1, name, sizeof name, nullptr, nullptr);
            EXPECT_NE(g, 0xffff) << name;
        }
        // A font still selected into a DC must not be deleted, so the previous one goes back
        // first.
        SelectObject(dc, previous);
        DeleteObject(font);
    }
    DeleteDC(dc);
}

}  // namespace
