; The fwx installer for Windows: fwx.exe, fwx-pack.exe and fwx-station.exe, their manuals, the
; README and (with -DDOS) FWX.EXE for DOS in dos\, for the user who runs it or (as an
; administrator) for all users, with an uninstaller that removes all it installed. On request
; it puts fwx's folder on the PATH of the user or of the machine. Built by
; cmake/windows_packaging.cmake with -DVERSION, -DSTAGE (the packed folder), -DOUTFILE and
; -DTARGET.
;
;   fwx-setup.exe [/S] [/CurrentUser | /AllUsers] [/PATH] [/D=folder]
;
; /PATH chooses "Add fwx to PATH" (off otherwise), for a silent install.
; An installer of the program's own kind: amd64-unicode for 64-bit Windows (which wine without
; its 32-bit part also runs), x86-unicode for 32-bit.
Target ${TARGET}
SetCompressor /SOLID lzma

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!if ${TARGET} == amd64-unicode
  !define MULTIUSER_USE_PROGRAMFILES64
!endif
!define MULTIUSER_INSTALLMODE_INSTDIR "fwx"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\fwx"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include WordFunc.nsh
!include FileFunc.nsh
!include Sections.nsh

Name "fwx ${VERSION}"
OutFile "${OUTFILE}"
ShowInstDetails show

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The PATH of the mode chosen: the user's environment, or the machine's.
!macro PathKey ROOT
  ${If} $MultiUser.InstallMode == "AllUsers"
    StrCpy ${ROOT} "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
  ${Else}
    StrCpy ${ROOT} "Environment"
  ${EndIf}
!macroend


; The uninstaller removes the install it belongs to: without /CurrentUser or /AllUsers (as
; `uninstall.exe /S` is run by hand), the mode is that of the Apps entry whose folder is the
; uninstaller's own, the user's looked at first; else MultiUser's default for the account.
Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} "$0" "/CurrentUser" $1
  ${If} ${Errors}
    ClearErrors
    ${un.GetOptions} "$0" "/AllUsers" $1
    ${If} ${Errors}
      ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
      ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "InstallLocation"
      ${If} $1 == $INSTDIR
        Call un.MultiUser.InstallMode.CurrentUser
      ${ElseIf} $2 == $INSTDIR
      ${AndIf} $MultiUser.Privileges == "Admin"
        Call un.MultiUser.InstallMode.AllUsers
      ${EndIf}
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "fwx" SecFiles
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\fwx.exe"
  File "${STAGE}\fwx-pack.exe"
  File "${STAGE}\fwx-station.exe"
  File "${STAGE}\fwx.html"
  File "${STAGE}\fwx-pack.html"
  File "${STAGE}\fwx-station.html"
  File "${STAGE}\README.md"
  File "${STAGE}\LICENSE.txt"
!ifdef DOS
  SetOutPath "$INSTDIR\dos"
  File "${STAGE}\dos\FWX.EXE"
  SetOutPath "$INSTDIR"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "fwx ${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallMode" "$MultiUser.InstallMode"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Off unless chosen. The PATH is read and written whole; one that the installer could not hold
; whole (longer than its strings) is left as it is, with a note, rather than cut short.
Section /o "Add fwx to PATH" SecPath
  !insertmacro PathKey $1
  ReadRegStr $0 SHCTX "$1" "Path"
  StrLen $2 "$0"
  StrLen $3 "$INSTDIR"
  IntOp $2 $2 + $3
  ${If} $2 >= ${NSIS_MAX_STRLEN}
    DetailPrint "PATH is too long to change safely; add $INSTDIR to it by hand"
    Return
  ${EndIf}
  ${If} $0 == ""
    WriteRegExpandStr SHCTX "$1" "Path" "$INSTDIR"
  ${Else}
    WriteRegExpandStr SHCTX "$1" "Path" "$0;$INSTDIR"
  ${EndIf}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "OnPath" 1
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=1000
SectionEnd

; The mode's folder, unless /D named one.
Function .onInit
  StrCpy $9 "$INSTDIR"
  !insertmacro MULTIUSER_INIT
  ${If} $9 != ""
    StrCpy $INSTDIR "$9"
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} "$0" "/PATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecPath}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ReadRegDWORD $4 SHCTX "${UNINSTALL_KEY}" "OnPath"
  ${If} $4 == 1
    !insertmacro PathKey $1
    ReadRegStr $0 SHCTX "$1" "Path"
    StrLen $2 "$0"
    ${If} $2 < ${NSIS_MAX_STRLEN}
      ; Only the entry this installer added goes.
      ${un.WordReplace} "$0" ";$INSTDIR" "" "+" $0
      ${If} $0 == "$INSTDIR"
        StrCpy $0 ""
      ${EndIf}
      WriteRegExpandStr SHCTX "$1" "Path" "$0"
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=1000
    ${EndIf}
  ${EndIf}
  Delete "$INSTDIR\fwx.exe"
  Delete "$INSTDIR\fwx-pack.exe"
  Delete "$INSTDIR\fwx-station.exe"
  Delete "$INSTDIR\fwx.html"
  Delete "$INSTDIR\fwx-pack.html"
  Delete "$INSTDIR\fwx-station.html"
  Delete "$INSTDIR\dos\FWX.EXE"
  RMDir "$INSTDIR\dos"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
