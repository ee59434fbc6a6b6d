; The setup program of Kettro Manager for 64-bit Windows. scripts/windows.sh packs it with
;   makensis -DVERSION=<x.y.z> -DBINDIR=<folder of the programs> -DDOCDIR=<folder of the
;            documents> -DOUTFILE=<setup program> KettroManager.nsi
; It installs the window and the command line into Program Files, adds a Start-menu entry, opens
; kit and drum bank archives (.kxr_kitbank, .kxr_drumbank) in the window, and registers an
; uninstaller that takes all of it away again. /S installs and uninstalls silently.

Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define APP "Kettro Manager"
!define EXE "Kettro Manager.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KettroManager"
!define KIT_TYPE "KettroManager.KitBank"
!define DRUM_TYPE "KettroManager.DrumBank"

Name "${APP} ${VERSION}"
Icon "${__FILEDIR__}\kettro-manager.ico"
UninstallIcon "${__FILEDIR__}\kettro-manager.ico"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; A file type: the extension names our class, the class opens the file in the window.
!macro RegisterType EXTENSION CLASS DESCRIPTION
    WriteRegStr HKLM "Software\Classes\${EXTENSION}" "" "${CLASS}"
    WriteRegStr HKLM "Software\Classes\${CLASS}" "" "${DESCRIPTION}"
    WriteRegStr HKLM "Software\Classes\${CLASS}\DefaultIcon" "" '"$INSTDIR\${EXE}",0'
    WriteRegStr HKLM "Software\Classes\${CLASS}\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'
!macroend

; Takes the extension away only while it still names our class (another program may have
; taken it over since).
!macro UnregisterType EXTENSION CLASS
    ReadRegStr $0 HKLM "Software\Classes\${EXTENSION}" ""
    StrCmp $0 "${CLASS}" 0 +2
        DeleteRegKey HKLM "Software\Classes\${EXTENSION}"
    DeleteRegKey HKLM "Software\Classes\${CLASS}"
!macroend

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Kettro Manager"
    SetOutPath "$INSTDIR"
    File "${BINDIR}\${EXE}"
    File "${BINDIR}\kettro-cli.exe"
    File "${BINDIR}\kettro-cli-midi.exe"
    File "${DOCDIR}\README.md"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\${EXE}"

    !insertmacro RegisterType ".kxr_kitbank" "${KIT_TYPE}" "Kettro kit bank"
    !insertmacro RegisterType ".kxr_drumbank" "${DRUM_TYPE}" "Kettro drum bank"
    ; Explorer reads the new types at once.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXE}",0'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Settings and safety copies in the user's own folders stay: they are the user's.
Section "Uninstall"
    Delete "$INSTDIR\${EXE}"
    Delete "$INSTDIR\kettro-cli.exe"
    Delete "$INSTDIR\kettro-cli-midi.exe"
    Delete "$INSTDIR\README.md"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\${APP}.lnk"

    !insertmacro UnregisterType ".kxr_kitbank" "${KIT_TYPE}"
    !insertmacro UnregisterType ".kxr_drumbank" "${DRUM_TYPE}"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
