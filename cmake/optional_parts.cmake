# Parts of the build that need tools a fresh Debian machine may lack (the bare PC's 32-bit
# compiler, GRUB and QEMU; the manual page checkers; the Windows build's cross compiler and
# wine). Each part has a setting:
#
#   AUTO  built when its tools are there; otherwise configure says in one line what is left
#         out and which packages bring it, and goes on
#   ON    required: a missing tool stops configure
#   OFF   left out
#
# FWX_REQUIRE_ALL=ON turns every AUTO into ON. CI sets it, so that a missing tool fails the
# run there rather than skipping a part. tools/install-deps installs every tool of every part.
option(FWX_REQUIRE_ALL "Every optional part is required: a missing tool stops configure" OFF)

# fwx_optional_part(<setting> <what> MISSING <tool>... PACKAGES <package>...)
# Sets <setting>_ENABLED in the caller's scope. MISSING lists the tools that were looked for
# and not found; PACKAGES the Debian packages that bring them.
function(fwx_optional_part setting what)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "MISSING;PACKAGES")
  set(${setting} AUTO CACHE STRING "Build ${what}: AUTO (when its tools are there), ON or OFF")
  set_property(CACHE ${setting} PROPERTY STRINGS AUTO ON OFF)
  set(mode ${${setting}})
  if(NOT mode MATCHES "^(AUTO|ON|OFF)$")
    message(FATAL_ERROR "${setting} is '${mode}': AUTO, ON or OFF")
  endif()
  if(FWX_REQUIRE_ALL AND mode STREQUAL "AUTO")
    set(mode ON)
  endif()
  list(JOIN arg_MISSING ", " missing)
  list(JOIN arg_PACKAGES " " packages)
  if(mode STREQUAL "OFF")
    message(STATUS "Leaving out ${what} (${setting}=OFF)")
    set(${setting}_ENABLED OFF PARENT_SCOPE)
  elseif(arg_MISSING AND mode STREQUAL "ON")
    message(FATAL_ERROR "${what} needs ${missing}: apt-get install ${packages} "
                        "(or tools/install-deps), or configure with -D${setting}=OFF")
  elseif(arg_MISSING)
    message(STATUS "Leaving out ${what}: it needs ${missing} (apt-get install ${packages})")
    set(${setting}_ENABLED OFF PARENT_SCOPE)
  else()
    set(${setting}_ENABLED ON PARENT_SCOPE)
  endif()
endfunction()

# fwx_look_for(<part> <tool> <package> [PATHS <folder>...]): looks for the program <tool>
# (found as FWX_TOOL_<TOOL>) and adds it to <part>_MISSING, and <package> to
# <part>_PACKAGES, when it is not there. A macro, so that the lists are the caller's.
macro(fwx_look_for part tool package)
  string(MAKE_C_IDENTIFIER "FWX_TOOL_${tool}" fwx_tool_variable)
  string(TOUPPER ${fwx_tool_variable} fwx_tool_variable)
  find_program(${fwx_tool_variable} ${tool} ${ARGN})
  if(NOT ${fwx_tool_variable})
    list(APPEND ${part}_MISSING ${tool})
    list(APPEND ${part}_PACKAGES ${package})
  endif()
endmacro()

# The bare PC: its kernel (a 32-bit freestanding program linked with the compiler's 32-bit
# runtime library), its boot image, and QEMU to boot both in the tests.
function(fwx_find_bare_pc_tools)
  set(FWX_BARE_PC_MISSING)
  set(FWX_BARE_PC_PACKAGES)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "-m32 -ffreestanding -nostdlib -static")
  set(CMAKE_REQUIRED_LIBRARIES gcc)
  check_cxx_source_compiles("extern \"C\" void _start() {}" FWX_HAVE_M32_LIBGCC)
  if(NOT FWX_HAVE_M32_LIBGCC)
    list(APPEND FWX_BARE_PC_MISSING "a 32-bit compiler runtime (-m32 -lgcc)")
    list(APPEND FWX_BARE_PC_PACKAGES g++-multilib)
  endif()
  find_program(FWX_GRUB_MKRESCUE grub-mkrescue)
  if(NOT FWX_GRUB_MKRESCUE)
    list(APPEND FWX_BARE_PC_MISSING grub-mkrescue)
    list(APPEND FWX_BARE_PC_PACKAGES grub-common)
  endif()
  find_path(FWX_GRUB_PC_MODULES multiboot.mod PATHS /usr/lib/grub/i386-pc NO_DEFAULT_PATH)
  if(NOT FWX_GRUB_PC_MODULES)
    list(APPEND FWX_BARE_PC_MISSING "GRUB's BIOS modules")
    list(APPEND FWX_BARE_PC_PACKAGES grub-pc-bin)
  endif()
  # The boot image boots through UEFI too, and the tests boot it with Debian's OVMF.
  find_path(FWX_GRUB_EFI_MODULES multiboot.mod PATHS /usr/lib/grub/x86_64-efi NO_DEFAULT_PATH)
  if(NOT FWX_GRUB_EFI_MODULES)
    list(APPEND FWX_BARE_PC_MISSING "GRUB's UEFI modules")
    list(APPEND FWX_BARE_PC_PACKAGES grub-efi-amd64-bin)
  endif()
  find_file(FWX_OVMF_CODE OVMF_CODE_4M.fd PATHS /usr/share/OVMF NO_DEFAULT_PATH)
  if(NOT FWX_OVMF_CODE)
    list(APPEND FWX_BARE_PC_MISSING "the UEFI firmware OVMF")
    list(APPEND FWX_BARE_PC_PACKAGES ovmf)
  endif()
  fwx_look_for(FWX_BARE_PC xorriso xorriso)
  fwx_look_for(FWX_BARE_PC mformat mtools)
  fwx_look_for(FWX_BARE_PC qemu-system-i386 qemu-system-x86)
  fwx_look_for(FWX_BARE_PC qemu-system-x86_64 qemu-system-x86)
  list(REMOVE_DUPLICATES FWX_BARE_PC_PACKAGES)
  set(FWX_QEMU_I386 ${FWX_TOOL_QEMU_SYSTEM_I386} CACHE INTERNAL "")
  set(FWX_QEMU_X86_64 ${FWX_TOOL_QEMU_SYSTEM_X86_64} CACHE INTERNAL "")
  set(FWX_BARE_PC_MISSING ${FWX_BARE_PC_MISSING} PARENT_SCOPE)
  set(FWX_BARE_PC_PACKAGES ${FWX_BARE_PC_PACKAGES} PARENT_SCOPE)
endfunction()

if(FWX_FUZZ OR WIN32 OR EMSCRIPTEN)
  # The fuzz configuration builds only what runs on the host, as the Windows and web builds do.
  set(FWX_BARE_PC_ENABLED OFF)
else()
  fwx_find_bare_pc_tools()
  fwx_optional_part(FWX_BARE_PC "the bare PC (kernel, boot image and their QEMU tests)"
    MISSING ${FWX_BARE_PC_MISSING} PACKAGES ${FWX_BARE_PC_PACKAGES})
endif()

# The DOS PC: FWX.EXE (the bare PC's 32-bit compiler runtime, with binutils) and DOSBox for its
# tests.
if(FWX_FUZZ OR WIN32 OR EMSCRIPTEN)
  set(FWX_DOS_ENABLED OFF)
else()
  set(FWX_DOS_MISSING)
  set(FWX_DOS_PACKAGES)
  if(NOT FWX_HAVE_M32_LIBGCC)
    list(APPEND FWX_DOS_MISSING "a 32-bit compiler runtime (-m32 -lgcc)")
    list(APPEND FWX_DOS_PACKAGES g++-multilib)
  endif()
  fwx_look_for(FWX_DOS objcopy binutils)
  fwx_look_for(FWX_DOS ld binutils)
  find_program(FWX_DOSBOX dosbox)
  if(NOT FWX_DOSBOX)
    list(APPEND FWX_DOS_MISSING dosbox)
    list(APPEND FWX_DOS_PACKAGES dosbox)
  endif()
  list(REMOVE_DUPLICATES FWX_DOS_PACKAGES)
  fwx_optional_part(FWX_DOS "the DOS PC (FWX.EXE and its DOSBox tests)"
    MISSING ${FWX_DOS_MISSING} PACKAGES ${FWX_DOS_PACKAGES})
endif()

# The manual pages as a user's man and a packager's mandoc render and check them, and the
# Debian package as lintian checks it.
set(FWX_PACKAGE_MISSING)
set(FWX_PACKAGE_PACKAGES)
fwx_look_for(FWX_PACKAGE mandoc mandoc)
fwx_look_for(FWX_PACKAGE man man-db)
fwx_look_for(FWX_PACKAGE lintian lintian)
if(FWX_BUILD_TESTS AND NOT WIN32 AND NOT EMSCRIPTEN)
  fwx_optional_part(FWX_PACKAGE_CHECKS "the manual page and package checks"
    MISSING ${FWX_PACKAGE_MISSING} PACKAGES ${FWX_PACKAGE_PACKAGES})
endif()

# The Windows build: fwx.exe cross-built with mingw-w64 (cmake --preset windows, which needs
# this build's tools) with GoogleTest from its source, its manual rendered by mandoc, its zip
# and installer, and its tests under wine. In this build the part is the driver of the wine
# runs, test_wine, which the Windows build's tests run.
set(FWX_WINDOWS_MISSING)
set(FWX_WINDOWS_PACKAGES)
fwx_look_for(FWX_WINDOWS x86_64-w64-mingw32-g++-posix mingw-w64)
fwx_look_for(FWX_WINDOWS wine wine)
fwx_look_for(FWX_WINDOWS wineserver wine)
fwx_look_for(FWX_WINDOWS wine64 wine64 PATHS /usr/lib/wine)
fwx_look_for(FWX_WINDOWS makensis nsis)
fwx_look_for(FWX_WINDOWS mandoc mandoc)
fwx_look_for(FWX_WINDOWS zip zip)
fwx_look_for(FWX_WINDOWS unzip unzip)
if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
  list(APPEND FWX_WINDOWS_MISSING "GoogleTest's source (/usr/src/googletest)")
  list(APPEND FWX_WINDOWS_PACKAGES googletest)
endif()
list(REMOVE_DUPLICATES FWX_WINDOWS_PACKAGES)

if(FWX_BUILD_TESTS AND NOT FWX_FUZZ AND NOT WIN32 AND NOT EMSCRIPTEN)
  fwx_optional_part(FWX_WINDOWS "the Windows build's runs under wine (cmake --preset windows)"
    MISSING ${FWX_WINDOWS_MISSING} PACKAGES ${FWX_WINDOWS_PACKAGES})
endif()

# fwx_find_tools(<missing> <packages> <tool>:<package>...): looks for each tool on PATH (found
# as FWX_TOOL_<TOOL>) and appends those not found to the caller's lists <missing> and
# <packages>.
function(fwx_find_tools missing packages)
  foreach(tool_package ${ARGN})
    string(REPLACE ":" ";" pair ${tool_package})
    list(GET pair 0 tool)
    list(GET pair 1 package)
    string(MAKE_C_IDENTIFIER "FWX_TOOL_${tool}" variable)
    string(TOUPPER ${variable} variable)
    find_program(${variable} ${tool})
    if(NOT ${variable})
      list(APPEND ${missing} ${tool})
      list(APPEND ${packages} ${package})
    endif()
  endforeach()
  set(${missing} ${${missing}} PARENT_SCOPE)
  set(${packages} ${${packages}} PARENT_SCOPE)
endfunction()

# The web build: the site in build/web/site (cmake --preset web, which the default build makes
# as a sub-build of its own) and its suites under node; and, a part of its own, the page's tests
# in headless Chromium driven through chromedriver. emcc runs on python3, and so do the browser
# tests' server and driver.
if(NOT FWX_FUZZ AND NOT WIN32 AND NOT EMSCRIPTEN AND NOT FWX_SANITIZE)
  set(FWX_WEB_MISSING)
  set(FWX_WEB_PACKAGES)
  fwx_find_tools(FWX_WEB_MISSING FWX_WEB_PACKAGES em++:emscripten node:nodejs python3:python3)
  fwx_optional_part(FWX_WEB "the web build (the site in build/web/site and its node tests)"
    MISSING ${FWX_WEB_MISSING} PACKAGES ${FWX_WEB_PACKAGES})
  if(FWX_WEB_ENABLED AND FWX_BUILD_TESTS)
    set(FWX_BROWSER_MISSING)
    set(FWX_BROWSER_PACKAGES)
    fwx_find_tools(FWX_BROWSER_MISSING FWX_BROWSER_PACKAGES chromium:chromium
      chromedriver:chromium-driver)
    fwx_optional_part(FWX_BROWSER "the web page's tests in headless Chromium"
      MISSING ${FWX_BROWSER_MISSING} PACKAGES ${FWX_BROWSER_PACKAGES})
  endif()
endif()

# The kernel-drivers suite: fwx in a Linux guest under QEMU's emulation, against the kernel's
# own 8250 and ftdi_sio drivers. It needs qemu-system-x86_64, a kernel image that the build can
# read with its modules (the xHCI and FTDI drivers among them), busybox for the guest's
# initramfs, and objcopy and ldd to put fwx and its libraries in it. FWX_GUEST_KERNEL names a
# kernel image other than the newest /boot/vmlinuz-*; its modules are those of
# /lib/modules/<release>, the release being what follows "vmlinuz-".
set(FWX_GUEST_KERNEL "" CACHE FILEPATH
  "Kernel image of the kernel-drivers guest (empty: the newest /boot/vmlinuz-* with its modules)")
# Sets FWX_GUEST_KERNEL_IMAGE and FWX_GUEST_MODULES, empty when no kernel will do.
function(fwx_find_guest_kernel)
  if(FWX_GUEST_KERNEL)
    set(images ${FWX_GUEST_KERNEL})
  else()
    file(GLOB images /boot/vmlinuz-*)
    list(SORT images COMPARE NATURAL ORDER DESCENDING)
  endif()
  set(FWX_GUEST_KERNEL_IMAGE "" PARENT_SCOPE)
  set(FWX_GUEST_MODULES "" PARENT_SCOPE)
  foreach(image ${images})
    get_filename_component(name ${image} NAME)
    string(REGEX REPLACE "^vmlinuz-" "" release ${name})
    set(modules /lib/modules/${release})
    execute_process(COMMAND test -r ${image} RESULT_VARIABLE unreadable)
    if(NOT unreadable AND EXISTS ${modules}/modules.dep)
      file(STRINGS ${modules}/modules.dep drivers REGEX "/(ftdi_sio|xhci-pci)\\.ko:")
      list(LENGTH drivers found)
      if(found EQUAL 2)
        set(FWX_GUEST_KERNEL_IMAGE ${image} PARENT_SCOPE)
        set(FWX_GUEST_MODULES ${modules} PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

if(FWX_BUILD_TESTS AND NOT FWX_FUZZ AND NOT WIN32 AND NOT EMSCRIPTEN)
  set(FWX_KERNEL_DRIVERS_MISSING)
  set(FWX_KERNEL_DRIVERS_PACKAGES)
  fwx_look_for(FWX_KERNEL_DRIVERS qemu-system-x86_64 qemu-system-x86)
  fwx_look_for(FWX_KERNEL_DRIVERS busybox busybox-static)
  fwx_look_for(FWX_KERNEL_DRIVERS objcopy binutils)
  fwx_look_for(FWX_KERNEL_DRIVERS ldd libc-bin)
  fwx_find_guest_kernel()
  if(NOT FWX_GUEST_KERNEL_IMAGE)
    list(APPEND FWX_KERNEL_DRIVERS_MISSING
      "a readable kernel image with its xHCI and ftdi_sio modules")
    list(APPEND FWX_KERNEL_DRIVERS_PACKAGES linux-image-amd64)
  endif()
  fwx_optional_part(FWX_KERNEL_DRIVERS
    "the kernel-drivers suite (fwx in a QEMU guest on the kernel's 8250 and ftdi_sio drivers)"
    MISSING ${FWX_KERNEL_DRIVERS_MISSING} PACKAGES ${FWX_KERNEL_DRIVERS_PACKAGES})
endif()
