# One library target per source folder, each compiled against an include root of its own.
#
# Headers are included as "folder/file.h". Every target gets a folder in the build tree,
# ${FWX_INCLUDE_ROOT}/<target>, holding links to its own folder's headers and nothing else,
# and publishes only that folder as its include directory. A target therefore sees its own
# headers and those of the targets it links (and of what they link PUBLIC), and a header of
# any other folder is "No such file" when it compiles. src/ itself is never an include
# directory.
set(FWX_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# Links the headers directly in src/<folder> (not in its subfolders) into the include root of
# <target>, and publishes that root (INTERFACE for an interface library). The root is rebuilt at
# every configure, and a header added to the folder makes the build configure again.
function(fwx_publish_headers target folder)
  set(root ${FWX_INCLUDE_ROOT}/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# fwx_module(<target> <folder> [EXCLUDE files...] [PUBLIC targets...] [PRIVATE targets...])
# A static library of the .cpp files directly in src/<folder> but the EXCLUDE ones (an entry
# point that an executable compiles), or an interface library when the folder holds headers
# only. PUBLIC names the targets whose types the folder's headers
# expose; PRIVATE those only its sources use. The sources stay in the target's SOURCES
# property (absolute paths) and in <TARGET>_SOURCES (FWX_SERIALLINK_SOURCES...), for builds that compile the same
# files for another machine.
function(fwx_module target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE;PUBLIC;PRIVATE")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  foreach(excluded ${arg_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/${folder}/${excluded})
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    fwx_lto_objects(${target})
    target_link_libraries(${target} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${arg_PUBLIC} ${arg_PRIVATE})
  endif()
  fwx_publish_headers(${target} ${folder})
  # Kept for the include probes, which build a planted file exactly as this target's own.
  set_target_properties(${target} PROPERTIES FWX_FOLDER ${folder}
    FWX_PUBLIC "${arg_PUBLIC}" FWX_PRIVATE "${arg_PRIVATE}")
  string(TOUPPER ${target} upper)
  set(${upper}_SOURCES ${sources} PARENT_SCOPE)
endfunction()
