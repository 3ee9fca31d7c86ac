# The release zip of a product tree (scripts/release.sh runs CPack's ZIP generator in it):
# Quillmoor.exe, README.txt and LICENSE.txt, with Windows line ends for the two texts.
#
# The zip is the same, byte for byte, wherever and whenever it is made from the same commit:
# with SOURCE_DATE_EPOCH set CPack gives every entry that time (release.sh sets it to the last
# commit's, and TZ to UTC, as a zip keeps local times); the entries come in name order, as
# CPack sorts the files of a component (and not those of a plain install); the modes are set
# here, not taken from the umask.
set(QM_PACKAGE_BITS 32)
set(QM_PACKAGE_SYSTEM win32)
set(QM_PACKAGE_WINDOWS "Windows 2000 and every later Windows: XP, Vista, 7, 8, 8.1, 10
and 11, 32-bit or 64-bit. (There is a 64-bit Quillmoor too.)")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(QM_PACKAGE_BITS 64)
    set(QM_PACKAGE_SYSTEM win64)
    set(QM_PACKAGE_WINDOWS "64-bit Windows: XP Professional x64 Edition and every later
64-bit Windows (Vista, 7, 8, 8.1, 10 and 11). For 32-bit Windows and
for Windows 2000, take the 32-bit Quillmoor.")
endif()
# configure_file puts its CR LF at the end of each line of the template, not inside a value.
string(REPLACE "\n" "\r\n" QM_PACKAGE_WINDOWS "${QM_PACKAGE_WINDOWS}")
set(QM_PACKAGE_TITLE "Quillmoor ${QM_PRODUCT_VERSION}, a service manager for Windows (${QM_PACKAGE_BITS}-bit)")
string(LENGTH "${QM_PACKAGE_TITLE}" _qm_length)
string(REPEAT "=" ${_qm_length} QM_PACKAGE_TITLE_LINE)

set(_qm_package ${CMAKE_BINARY_DIR}/package)
configure_file(package/README.txt.in ${_qm_package}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE ${_qm_package}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

install(TARGETS Quillmoor RUNTIME DESTINATION . COMPONENT Quillmoor
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                    WORLD_READ WORLD_EXECUTE)
install(FILES ${_qm_package}/README.txt ${_qm_package}/LICENSE.txt DESTINATION . COMPONENT Quillmoor
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Quillmoor)
set(CPACK_PACKAGE_VERSION ${QM_PRODUCT_VERSION})
set(CPACK_SYSTEM_NAME ${QM_PACKAGE_SYSTEM})
set(CPACK_PACKAGE_FILE_NAME Quillmoor-${QM_PRODUCT_VERSION}-${QM_PACKAGE_SYSTEM})
# The three files at the top of the zip; Windows' "Extract all" makes the folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_COMPONENTS_ALL Quillmoor)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/dist)
include(CPack)
