; The setup program of Brenlow.exe: a per-user install without elevation. makensis builds it from
; this script and setup_defines.nsh, which the build writes (the `setup` target of the Windows tree;
; see desktop/CMakeLists.txt).
;
; Installs into %LOCALAPPDATA%\Programs\Brenlow (or the folder chosen, /D= when silent): the program,
; its notices and uninstall.exe; a Start menu shortcut; the file associations, optional, written and
; removed by the program itself (--register-file-associations, --unregister-file-associations), so
; that setup and program write the same keys; the uninstall entry under HKCU. An install over an
; earlier one replaces its files in place; the settings (%LOCALAPPDATA%\Velkora\QuarnelViewer) and
; the search index cache (%LOCALAPPDATA%\Brenlow\project-index) are never touched by setup.
;
; Silent: /S, with /D=FOLDER (last on the command line, unquoted); /NOASSOCIATIONS leaves the
; associations out, /ASSOCIATIONS puts them in (by default an upgrade keeps the earlier choice).
; The uninstaller removes what setup wrote and asks whether to remove the settings and the index
; cache; silent, it keeps both.

Unicode true
!include "${DEFINES}"
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brenlow"
!define MAIN_WINDOW_CLASS "QuarnelViewer.Main"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
!define SETTINGS_FOLDER "$LOCALAPPDATA\Velkora\QuarnelViewer"
!define INDEX_FOLDER "$LOCALAPPDATA\Brenlow\project-index"

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Brenlow"
; An upgrade goes where the earlier install is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT_NAME} ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\Brenlow.exe"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "${PRODUCT_NAME} 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "OriginalFilename" "Brenlow-${VERSION}-setup.exe"

; The files of an install beside the program, written and removed by the same list.
!macro NOTICE_FILES COMMAND
  ${COMMAND} "THIRD-PARTY-NOTICES.txt"
  ${COMMAND} "LICENSE.txt"
  ${COMMAND} "bundle-manifest.json"
  ${COMMAND} "QuarnelViewer-ThirdPartyLicenses-${VERSION}.zip"
!macroend
!macro PACK_NOTICE NAME
  File "${NOTICES}/${NAME}"
!macroend
!define PACK_NOTICE "!insertmacro PACK_NOTICE"
!macro REMOVE_NOTICE NAME
  Delete "$INSTDIR\${NAME}"
!macroend
!define REMOVE_NOTICE "!insertmacro REMOVE_NOTICE"

; Asks for a running viewer to be closed before its file is replaced or removed; false when the
; user gives up (silent: at once).
!macro WAIT_FOR_VIEWER_CLOSED RESULT
  StrCpy ${RESULT} 1
  ${Do}
    FindWindow $R9 "${MAIN_WINDOW_CLASS}"
    ${If} $R9 == 0
      ${Break}
    ${EndIf}
    ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT_NAME} 正在运行。请先关闭它，再点“重试”。" /SD IDCANCEL IDCANCEL`
      StrCpy ${RESULT} 0
      ${Break}
    ${EndIf}
  ${Loop}
!macroend

Var AssociationsBefore  ; "1" or "0" from the earlier install, "" when there is none

Section "-程序" SectionProgram
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=Brenlow.exe" "${PROGRAM}"
  !insertmacro NOTICE_FILES "${PACK_NOTICE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\Brenlow.exe" "" "$INSTDIR\Brenlow.exe" 0
SectionEnd

Section "文件关联（.dwg、.dxf）" SectionAssociations
  ExecWait '"$INSTDIR\Brenlow.exe" --register-file-associations' $0
  ${If} $0 != 0
    DetailPrint "文件关联未能写入（代码 $0）。"
    MessageBox MB_OK|MB_ICONEXCLAMATION "文件关联未能写入。" /SD IDOK
  ${EndIf}
SectionEnd

Section "-卸载信息" SectionUninstallEntry
  ; An upgrade that leaves the associations out removes those the earlier install wrote.
  ${IfNot} ${SectionIsSelected} ${SectionAssociations}
  ${AndIf} $AssociationsBefore == "1"
    ExecWait '"$INSTDIR\Brenlow.exe" --unregister-file-associations'
  ${EndIf}
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Brenlow.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} ${SectionIsSelected} ${SectionAssociations}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "FileAssociations" 1
  ${Else}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "FileAssociations" 0
  ${EndIf}
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInit
  SetShellVarContext current
  ClearErrors
  ReadRegDWORD $AssociationsBefore HKCU "${UNINSTALL_KEY}" "FileAssociations"
  ${If} ${Errors}
    StrCpy $AssociationsBefore ""
  ${EndIf}
  ${If} $AssociationsBefore == "0"
    !insertmacro UnselectSection ${SectionAssociations}
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NOASSOCIATIONS" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SectionAssociations}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/ASSOCIATIONS" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionAssociations}
  ${EndIf}
  !insertmacro WAIT_FOR_VIEWER_CLOSED $R2
  ${If} $R2 == 0
    SetErrorLevel 3
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro WAIT_FOR_VIEWER_CLOSED $R2
  ${If} $R2 == 0
    SetErrorLevel 3
    Abort
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; The program's own associations, while it is still there to remove them.
  ${If} ${FileExists} "$INSTDIR\Brenlow.exe"
    ExecWait '"$INSTDIR\Brenlow.exe" --unregister-file-associations' $0
    ${If} $0 != 0
      DetailPrint "文件关联未能全部删除（代码 $0）。"
    ${EndIf}
  ${EndIf}
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\Brenlow.exe"
  !insertmacro NOTICE_FILES "${REMOVE_NOTICE}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The list of uninstall entries, when this one was all it held (as where setup created it).
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"

  MessageBox MB_YESNO|MB_ICONQUESTION "是否同时删除显示设置（display.ini 等）？" /SD IDNO IDNO keep_settings
    RMDir /r "${SETTINGS_FOLDER}"
    RMDir "$LOCALAPPDATA\Velkora"
  keep_settings:
  MessageBox MB_YESNO|MB_ICONQUESTION "是否同时删除文件夹查找的索引缓存？" /SD IDNO IDNO keep_index
    RMDir /r "${INDEX_FOLDER}"
    RMDir "$LOCALAPPDATA\Brenlow"
  keep_index:

  ; Last: uninstall.exe, once the copy of it that started this one has ended (up to ten seconds),
  ; and the folder, only when nothing but what setup wrote was in it.
  StrCpy $R0 0
  ${Do}
    Delete "$INSTDIR\uninstall.exe"
    ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
    ${OrIf} $R0 >= 100
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $R0 $R0 + 1
  ${Loop}
  RMDir "$INSTDIR"
SectionEnd
