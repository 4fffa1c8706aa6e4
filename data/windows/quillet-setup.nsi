; The Windows installer, quillet-setup.exe, built by `make windows` with Debian's makensis:
;   makensis -DVERSION=1.0.4 -DEXE=quillet.exe -DICON=quillet.ico [-DLOADER=WebView2Loader.dll]
;            -DOUTFILE=quillet-setup.exe quillet-setup.nsi
; A per-user install into %LOCALAPPDATA%\Programs\Quillet, without administrator rights:
; quillet.exe beside WebView2Loader.dll, a Start menu shortcut, an uninstall entry under
; HKEY_CURRENT_USER, and, when chosen (or /AUTOSTART given), the Run value the program itself
; writes for starting at sign-in. Silent: quillet-setup.exe /S [/AUTOSTART]; uninstall.exe /S.

Unicode true
; A 64-bit program gets a 64-bit installer (registry and folders seen as the program sees them).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestSupportedOS Win10
ManifestDPIAware true
; A file that cannot be written stops the install instead of being skipped.
AllowSkipFiles off

!include MUI2.nsh
!include LogicLib.nsh
!include WinVer.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

!define PRODUCT "Quillet"
!define PUBLISHER "Quillet"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillet"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
; A running Quillet listens for requests to quit on a message-only window of this class.
!define QUIT_REQUEST_CLASS "Quillet.QuitRequest"
; How long a running Quillet is given to quit and let go of its files: 40 looks, 250 ms apart.
!define QUIT_WAIT_LOOKS 40
!define QUIT_WAIT_STEP_MS 250
; The WebView2 Runtime's client key, machine-wide and per user.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_WHERE "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quillet"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEPAGE_TEXT "This will install ${PRODUCT} ${VERSION} for you alone; no administrator rights are needed.$\r$\n$\r$\n${PRODUCT} needs Windows 10 or later, and the Microsoft Edge WebView2 Runtime, which Windows 11 includes.$\r$\n$\r$\nClick Next to continue."
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\quillet.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Windows locks a running program's files. A Quillet running in this session is asked to quit
; through its normal quit (its page stores what it holds first, without any dialog), and then
; every file that would be replaced or removed must be free before any is touched: otherwise
; the install (or the removal) stops, says why, ends with a non-zero status (silent too) and
; leaves the installed files as they were.
!macro QUIT_RUNNING_QUILLET un checked
Function ${un}AskRunningQuilletsToQuit
  StrCpy $0 0
  ${Do}
    ; Message-only windows (HWND_MESSAGE), of this desktop alone.
    System::Call 'user32::FindWindowExW(p -3, p r0, w "${QUIT_REQUEST_CLASS}", p 0) p .r0'
    ${If} $0 P= 0
      ${Break}
    ${EndIf}
    System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
  ${Loop}
FunctionEnd

; Leaves in $2 the first of the installed program's files that cannot be written, or "".
Function ${un}FindBusyFile
  ${ForEach} $1 1 ${checked} + 1
    ${Select} $1
      ${Case} 1
        StrCpy $2 "$INSTDIR\quillet.exe"
      ${Case} 2
        StrCpy $2 "$INSTDIR\WebView2Loader.dll"
      ${Case} 3
        StrCpy $2 "$INSTDIR\uninstall.exe"
    ${EndSelect}
    ${If} ${FileExists} $2
      ClearErrors
      FileOpen $3 $2 a
      ${If} ${Errors}
        Return
      ${EndIf}
      FileClose $3
    ${EndIf}
  ${Next}
  StrCpy $2 ""
FunctionEnd

Function ${un}QuitRunningQuillet
  Call ${un}AskRunningQuilletsToQuit
  ${ForEach} $4 1 ${QUIT_WAIT_LOOKS} + 1
    Call ${un}FindBusyFile
    ${If} $2 == ""
      Return
    ${EndIf}
    Sleep ${QUIT_WAIT_STEP_MS}
  ${Next}
  MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} is still running and did not quit, so its files in $INSTDIR cannot be changed: $2 is in use.$\r$\n$\r$\nNothing was changed. Quit ${PRODUCT} (or restart Windows) and try again." /SD IDOK
  DetailPrint "$2 is in use; nothing was changed."
  SetErrorLevel 3
  Abort
FunctionEnd
!macroend
!insertmacro QUIT_RUNNING_QUILLET "" 3
; The uninstaller leaves itself out: run in place (_?=), it is the running program.
!insertmacro QUIT_RUNNING_QUILLET "un." 2

Section "${PRODUCT}" SectionProgram
  SectionIn RO
  Call QuitRunningQuillet
  SetOutPath "$INSTDIR"
  File "/oname=quillet.exe" "${EXE}"
  ; The page host's loader, when this build could fetch the WebView2 SDK.
  !ifdef LOADER
    File "/oname=WebView2Loader.dll" "${LOADER}"
  !endif
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quillet.exe" "" "$INSTDIR\quillet.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quillet.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; The same value the program writes when its setting is switched on: the quoted path of the
; executable. Switching on also clears a "disabled" mark Task Manager or Settings left.
Section /o "Start ${PRODUCT} when I sign in" SectionAutostart
  WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\quillet.exe"'
  DeleteRegValue HKCU "${APPROVED_KEY}" "${PRODUCT}"
SectionEnd

Function .onInit
  ${IfNot} ${AtLeastWin10}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} needs Windows 10 or later." /SD IDOK
    Abort
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionAutostart}
  ${EndIf}
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    MessageBox MB_OK|MB_ICONINFORMATION "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which this computer does not have yet.$\r$\n$\r$\nGet the Evergreen Runtime from Microsoft at ${WEBVIEW2_WHERE} and install it, before or after ${PRODUCT}." /SD IDOK
  ${EndIf}
FunctionEnd

; Removes what the installer put in place, and the web view's profile the program made (its
; cache and local storage, in the local application data). The history (in the roaming
; application data) stays, and so does the Run key: only the program's own value leaves it.
Section "Uninstall"
  Call un.QuitRunningQuillet
  Delete "$INSTDIR\quillet.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir /r "$LOCALAPPDATA\local.quillet.desktop"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $0 == '"$INSTDIR\quillet.exe"'
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    DeleteRegValue HKCU "${APPROVED_KEY}" "${PRODUCT}"
  ${EndIf}
  ; Last: an uninstall cut short can be run again from its entry, and the quiet uninstall
  ; (which runs a copy of itself and returns at once) is done once the entry is gone.
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
