; The shop's setup file: a per-user install (no administrator rights) of the
; program into %LOCALAPPDATA%\Programs\Norvane Software, its shortcuts, an
; optional start with Windows, and an uninstaller listed in "Apps &
; features". Built by CMakeLists.txt with makensis, which defines:
;   VERSION, VERSION_QUAD   project()'s version, as the program's resources
;   PROGRAM, ICON, OUTFILE  the program, its icon, the setup file to write
;   MUTEX                   the single-instance mutex the program holds
;                           (src/platform/single_instance.h)
; Installing over an older copy replaces the program files only; neither
; the installer nor the uninstaller touches the data folder or the backups.

; A 64-bit installer for the 64-bit program: Windows 10 or 11, x64 only.
Target amd64-unicode
; makensis warns that a name with "Setup" in it makes Windows apply its
; installer compatibility shims; that is the name the shop expects, and the
; manifest (asInvoker, below) already tells Windows not to elevate it.
!pragma warning disable 9000
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define APP "Norvane Software"
!define EXE "Norvane Software.exe"
!define UNINSTALLER "uninstall.exe"
!define LINK "${APP}.lnk"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\NorvaneSoftware"
; The Evergreen runtime's client id, under EdgeUpdate's 32-bit view.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"
!define SYNCHRONIZE 0x00100000
!define ERROR_ACCESS_DENIED 5

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

Var DataDir
Var BackupDir

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(KEPT_BEFORE)"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(KEPT_AFTER)"
!insertmacro MUI_UNPAGE_FINISH

; French first: the language used when the system's is neither.
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "Arabic"

LangString NAME_PROGRAM ${LANG_FRENCH} "${APP} (programme et raccourcis)"
LangString NAME_PROGRAM ${LANG_ARABIC} "${APP} (البرنامج والاختصارات)"
LangString NAME_STARTUP ${LANG_FRENCH} "Démarrer avec Windows"
LangString NAME_STARTUP ${LANG_ARABIC} "التشغيل مع Windows"
LangString RUNNING ${LANG_FRENCH} "${APP} est ouvert. Fermez-le, puis cliquez sur Réessayer."
LangString RUNNING ${LANG_ARABIC} "${APP} مفتوح. أغلقه ثم انقر على «إعادة المحاولة»."
LangString WEBVIEW2_MISSING ${LANG_FRENCH} "${APP} a besoin du composant Microsoft Edge WebView2, qui n'est pas installé sur cet ordinateur.$\r$\n$\r$\nOuvrir la page de téléchargement de Microsoft ? Installez-y le « Evergreen Runtime », puis lancez ${APP}."
LangString WEBVIEW2_MISSING ${LANG_ARABIC} "يحتاج ${APP} إلى مكوّن Microsoft Edge WebView2، وهو غير مثبّت على هذا الحاسوب.$\r$\n$\r$\nهل تريد فتح صفحة التنزيل لدى Microsoft؟ ثبّت منها «Evergreen Runtime» ثم شغّل ${APP}."
LangString WEBVIEW2_ABSENT ${LANG_FRENCH} "Microsoft Edge WebView2 n'est pas installé."
LangString WEBVIEW2_ABSENT ${LANG_ARABIC} "Microsoft Edge WebView2 غير مثبّت."
LangString KEPT_BEFORE ${LANG_FRENCH} "Le programme et ses raccourcis seront supprimés. Vos données ($DataDir) et vos sauvegardes ($BackupDir) ne seront pas supprimées."
LangString KEPT_BEFORE ${LANG_ARABIC} "سيُحذف البرنامج واختصاراته. لن تُحذف بياناتك ($DataDir) ولا نسخك الاحتياطية ($BackupDir)."
LangString KEPT_AFTER ${LANG_FRENCH} "${APP} a été supprimé de cet ordinateur.$\r$\n$\r$\nVos données et vos sauvegardes sont restées en place :$\r$\n$DataDir$\r$\n$BackupDir$\r$\n$\r$\nRéinstallez ${APP} pour les retrouver."
LangString KEPT_AFTER ${LANG_ARABIC} "تمت إزالة ${APP} من هذا الحاسوب.$\r$\n$\r$\nبقيت بياناتك ونسخك الاحتياطية في مكانها:$\r$\n$DataDir$\r$\n$BackupDir$\r$\n$\r$\nأعد تثبيت ${APP} لتجدها."
LangString KEPT_DATA ${LANG_FRENCH} "Données conservées : $DataDir"
LangString KEPT_DATA ${LANG_ARABIC} "البيانات محفوظة: $DataDir"
LangString KEPT_BACKUPS ${LANG_FRENCH} "Sauvegardes conservées : $BackupDir"
LangString KEPT_BACKUPS ${LANG_ARABIC} "النسخ الاحتياطية محفوظة: $BackupDir"

; The same version texts as the program's (src/shell/windows/norvane.rc).
VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_FRENCH} "CompanyName" "${APP}"
VIAddVersionKey /LANG=${LANG_FRENCH} "FileDescription" "Installation de ${APP}"
VIAddVersionKey /LANG=${LANG_FRENCH} "FileVersion" "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_FRENCH} "InternalName" "NorvaneSoftwareSetup"
VIAddVersionKey /LANG=${LANG_FRENCH} "LegalCopyright" "${APP}"
VIAddVersionKey /LANG=${LANG_FRENCH} "OriginalFilename" "${APP} Setup.exe"
VIAddVersionKey /LANG=${LANG_FRENCH} "ProductName" "${APP}"
VIAddVersionKey /LANG=${LANG_FRENCH} "ProductVersion" "${VERSION}"

; Waits until the program is closed: its files cannot be replaced or removed
; while it runs, and it may be writing the database. A silent run cannot ask,
; so it ends with exit code 2 and changes nothing.
!macro WAIT_PROGRAM_CLOSED prefix
Function ${prefix}WaitProgramClosed
  check:
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${MUTEX}") p.r0 ?e'
    Pop $1
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
    ${ElseIf} $1 <> ${ERROR_ACCESS_DENIED}
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING)" /SD IDCANCEL IDRETRY check
    SetErrorLevel 2
    Quit
FunctionEnd
!macroend
!insertmacro WAIT_PROGRAM_CLOSED ""
!insertmacro WAIT_PROGRAM_CLOSED "un."

; The program's own folders, where it puts them (src/app/data_dir.cpp).
!macro FIND_DATA_FOLDERS
  ReadEnvStr $DataDir "ProgramData"
  StrCpy $DataDir "$DataDir\${APP}"
  StrCpy $BackupDir "$PROFILE\Documents\${APP}\Sauvegardes"
!macroend

Section "$(NAME_PROGRAM)" SEC_PROGRAM
  SectionIn RO
  Call WaitProgramClosed
  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${LINK}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  CreateShortcut "$DESKTOP\${LINK}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${APP}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

Section "$(NAME_STARTUP)" SEC_STARTUP
  CreateShortcut "$SMSTARTUP\${LINK}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
SectionEnd

Section "-Finish"
  ; Unticked over an install that had it: the start with Windows goes.
  ${IfNot} ${SectionIsSelected} ${SEC_STARTUP}
    Delete "$SMSTARTUP\${LINK}"
  ${EndIf}
  Call CheckWebView2
SectionEnd

; The runtime is installed when its updater records a version other than
; 0.0.0.0, machine-wide or for this user (Microsoft's documented check). It
; is neither bundled nor downloaded here: the shop is sent to Microsoft.
Function CheckWebView2
  SetRegView 32
  ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  SetRegView default
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    DetailPrint "$(WEBVIEW2_ABSENT)"
    MessageBox MB_YESNO|MB_ICONINFORMATION "$(WEBVIEW2_MISSING)" /SD IDNO IDNO done
    ExecShell "open" "${WEBVIEW2_PAGE}"
  ${EndIf}
  done:
FunctionEnd

Function .onInit
  Call WaitProgramClosed
  ; Over an earlier install, the start with Windows stays as it was chosen.
  ReadRegStr $0 HKCU "${UNINST_KEY}" "UninstallString"
  ${If} $0 != ""
  ${AndIfNot} ${FileExists} "$SMSTARTUP\${LINK}"
    !insertmacro UnselectSection ${SEC_STARTUP}
  ${EndIf}
FunctionEnd

Function un.onInit
  Call un.WaitProgramClosed
  !insertmacro FIND_DATA_FOLDERS
FunctionEnd

; Only what the installer put in place: the data folder and the backups
; stay, and so does anything else left in the program's folder.
Section "Uninstall"
  Call un.WaitProgramClosed
  Delete "$INSTDIR\${EXE}"
  Delete "$SMPROGRAMS\${LINK}"
  Delete "$DESKTOP\${LINK}"
  Delete "$SMSTARTUP\${LINK}"
  DeleteRegKey HKCU "${UNINST_KEY}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DetailPrint "$(KEPT_DATA)"
  DetailPrint "$(KEPT_BACKUPS)"
SectionEnd
