// The compound-file writer's output read back by the system's own structured-storage code (ole32):
// StgOpenStorageEx lists the same storages and streams, with the same names, sizes, bytes and
// class identifiers, as the tree the file was written from. Windows only (ole32, run under Wine).
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/embedded/compound_file.h"

namespace cad {
namespace {

using StorageBytes = std::vector<std::uint8_t>;

// The first call measures and the second converts. The byte length is passed explicitly, so no
// terminator is counted and the string gets its exact size: the 6-byte Chinese name below becomes
// 2 units. Empty input returns early because the Windows call treats a length of 0 as an error.
std::wstring storage_wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// The term i * 7 repeats after 256 bytes, and i >> 8 shifts each further run of 256 by one, so
// swapped or repeated sectors show up. With seed 1, byte 0 is 1, byte 256 is 2 and byte 512 is 3.
// Different seeds tell the streams apart.
StorageBytes storage_pattern(std::size_t size, std::uint8_t seed) {
    StorageBytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return out;
}

CompoundChild storage_stream(std::string name, const StorageBytes& data) {
    CompoundStream stream;
    stream.name = std::move(name);
    stream.content = split_into_chunks(std::span<const std::uint8_t>(data.data(), data.size()));
    return CompoundChild{std::move(stream)};
}

// One byte value fills the whole 16-byte class identifier; the default 0 leaves it all zeros.
CompoundChild storage_node(std::string name, std::vector<CompoundChild> children,
                           std::uint8_t clsid_byte = 0) {
    CompoundStorage storage;
    storage.name = std::move(name);
    storage.children = std::move(children);
    storage.clsid.fill(clsid_byte);
    return CompoundChild{std::move(storage)};
}

// One listed entry: a storage (no bytes) or a stream with its bytes; keyed by its path.
struct StorageEntry {
    bool is_storage = false;
    StorageBytes bytes;
    // Stays zero for streams in both listings, so the final comparison can treat storages and
    // streams alike.
    std::array<std::uint8_t, 16> clsid{};

    bool operator==(const StorageEntry&) const = default;
};
using StorageListing = std::map<std::wstring, StorageEntry>;

// What the tree holds, walked with an explicit stack.
StorageListing storage_expected(const CompoundStorage& root) {
    StorageListing out;
    // The root is the starting point and gets no entry of its own; paths begin below it, as in
    // /Sub/Deeper/x. The stack holds pointers into the tree, so the tree must outlive the walk and
    // stay unchanged.
    std::vector<std::pair<const CompoundStorage*, std::wstring>> pending{{&root, L""}};
    while (!pending.empty()) {
        // Copied before the pop, since a reference to the top element would dangle once it is
        // removed.
        const auto [storage, prefix] = pending.back();
        pending.pop_back();
        for (const CompoundChild& child : storage->children) {
            if (const auto* s = std::get_if<CompoundStorage>(&child.node)) {
                const std::wstring path = prefix + L"/" + storage_wide(s->name);
                out[path] = StorageEntry{true, {}, s->clsid};
                pending.emplace_back(s, path);
            } else {
                const auto& stream = std::get<CompoundStream>(child.node);
                out[prefix + L"/" + storage_wide(stream.name)] =
                    StorageEntry{false, join_chunks(std::get<ChunkedBytes>(stream.content)), {}};
            }
        }
    }
    return out;
}

// What ole32 lists, storage by storage with an explicit stack; false on any failing call. A storage
// stays open until the walk ends: releasing a parent reverts the storages opened below it.
bool storage_listing(IStorage* root, StorageListing& out) {
    // Holds the storages opened here and not the root, which remains the caller's to release.
    std::vector<IStorage*> opened;
    std::vector<std::pair<IStorage*, std::wstring>> pending{{root, L""}};
    bool ok = true;
    while (ok && !pending.empty()) {
        auto [storage, prefix] = pending.back();
        pending.pop_back();
        IEnumSTATSTG* entries = nullptr;
        if (FAILED(storage->EnumElements(0, nullptr, 0, &entries))) ok = false;
        STATSTG stat{};
        // Next gives S_OK while it delivers an entry and S_FALSE at the end. A failure inside the
        // body clears ok, which ends this loop and the outer one, yet the name and the enumerator
        // are still released on the way out.
        while (ok && entries != nullptr && entries->Next(1, &stat, nullptr) == S_OK) {
            const std::wstring path = prefix + L"/" + stat.pwcsName;
            StorageEntry entry;
            if (stat.type == STGTY_STORAGE) {
                entry.is_storage = true;
                std::memcpy(entry.clsid.data(), &stat.clsid, 16);
                IStorage* inner = nullptr;
                // Exclusive sharing is what structured storage demands for opening an element
                // inside a storage, even for reading; the same holds for OpenStream below.
                if (SUCCEEDED(storage->OpenStorage(stat.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                                   nullptr, 0, &inner))) {
                    opened.push_back(inner);
                    pending.emplace_back(inner, path);
                } else {
                    ok = false;
                }
            } else if (stat.type == STGTY_STREAM) {
                IStream* stream = nullptr;
                // The limit of 16 MiB bounds the allocation and keeps the size within the ULONG
                // that Read takes. A larger stream counts as a failed listing.
                if (stat.cbSize.QuadPart < (1u << 24) &&
                    SUCCEEDED(storage->OpenStream(stat.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                                  &stream))) {
                    entry.bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
                    ULONG got = 0;
                    // An empty stream is opened but not read. For the others a short read is a
                    // failure even when the call itself succeeds, because got must match the
                    // listed size.
                    if (!entry.bytes.empty() &&
                        (FAILED(stream->Read(entry.bytes.data(), static_cast<ULONG>(entry.bytes.size()),
                                             &got)) ||
                         got != entry.bytes.size()))
                        ok = false;
                    stream->Release();
                } else {
                    ok = false;
                }
            }
            out[path] = std::move(entry);
            // The system allocates the name for each entry and leaves freeing it to the caller. It
            // is still needed for the open calls above, so it goes last; path already holds its
            // own copy.
            CoTaskMemFree(stat.pwcsName);
        }
        if (entries != nullptr) entries->Release();
    }
    // A storage is opened after its parent, so the reverse order releases children first: Deepest,
    // then Deeper, then Sub.
    for (auto it = opened.rbegin(); it != opened.rend(); ++it)
        (*it)->Release();
    return ok;
}

TEST(CompoundStorage, SystemListsTheWrittenTree) {
    // Streams on both sides of the mini-stream cutoff (4096), an empty one, names that differ only in
    // case and length, a Chinese name, and storages nested three deep with class identifiers.
    CompoundStorage root;
    root.name = "Root Entry";
    // In the compound file format streams under 4096 bytes live in the mini stream, so 4095 goes
    // there and 4096 does not. The children are not in directory order, which puts shorter names
    // first: b comes before CC, and both before Alpha. The tree gives ten entries, counting nested
    // ones and not the root.
    root.children = {
        storage_stream("Alpha", storage_pattern(4096, 1)),
        storage_stream("b", storage_pattern(4095, 2)),
        storage_stream("CC", storage_pattern(5000, 3)),
        storage_stream("Empty", {}),
        storage_stream("\xE5\x9B\xBE\xE5\xB1\x82", storage_pattern(70, 4)),
        storage_node(
            "Sub",
            {storage_stream("Inner", storage_pattern(100, 5)),
             storage_node("Deeper",
                          {storage_stream("x", storage_pattern(9000, 6)), storage_node("Deepest", {}, 0x33)},
                          0x22)},
            0x11),
    };
    const StorageBytes file = compound_file_write(root, 0x3E, 0);
    ASSERT_FALSE(file.empty());

    wchar_t folder[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    // The process id keeps runs at the same time from writing to one file. GetTempPathW returns a
    // folder that ends in a backslash, so no separator is added.
    const std::wstring path =
        std::wstring(folder) + L"brenlow_compound_" + std::to_wstring(GetCurrentProcessId()) + L".bin";
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // The outcome is stored and asserted after CloseHandle, because a failing ASSERT returns from
    // the test and would leave the handle open. The file must also be closed before the exclusive
    // open below.
    const bool stored =
        WriteFile(handle, file.data(), static_cast<DWORD>(file.size()), &written, nullptr) != 0 &&
        written == file.size();
    CloseHandle(handle);
    ASSERT_TRUE(stored);

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IStorage* storage = nullptr;
    const HRESULT opened =
        StgOpenStorageEx(path.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, STGFMT_STORAGE, 0, nullptr, nullptr,
                         IID_IStorage, reinterpret_cast<void**>(&storage));
    StorageListing listed;
    bool listed_ok = false;
    if (SUCCEEDED(opened)) {
        listed_ok = storage_listing(storage, listed);
        // Releasing the root has to come before CoUninitialize and before the file is deleted,
        // since the open storage keeps the file in use.
        storage->Release();
    }
    CoUninitialize();
    DeleteFileW(path.c_str());
    // Checked after the clean-up, so a failed open still leaves no temporary file behind. The
    // stream shows the HRESULT in hex.
    ASSERT_TRUE(SUCCEEDED(opened)) << std::hex << opened;
    EXPECT_TRUE(listed_ok);

    const StorageListing expected = storage_expected(root);
    // Equal sizes, together with finding each expected path below, mean that the system lists no
    // extra entries.
    EXPECT_EQ(listed.size(), expected.size());
    for (const auto& [name, entry] : expected) {
        SCOPED_TRACE(testing::PrintToString(name));
        const auto found = listed.find(name);
        ASSERT_NE(found, listed.end());
        EXPECT_EQ(found->second.is_storage, entry.is_storage);
        EXPECT_EQ(found->second.bytes.size(), entry.bytes.size());
        // Compared as a plain bool, so a mismatch does not print thousands of bytes; the size
        // check before it reports the numbers.
        EXPECT_TRUE(found->second.bytes == entry.bytes);
        EXPECT_TRUE(found->second.clsid == entry.clsid);
    }
}

}  // namespace
}  // namespace cad
#endif
