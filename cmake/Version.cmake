# The version block of res/Quillmoor.rc is the one place that says the version; the manifest
# and the release zips read theirs from it:
#   QM_FILE_VERSION     FILEVERSION as four dotted numbers ("0.5.0.0"), the manifest's
#   QM_PRODUCT_VERSION  the "ProductVersion" string ("0.5"), the release zips'
file(STRINGS ${CMAKE_SOURCE_DIR}/res/Quillmoor.rc _qm_lines
     REGEX "^FILEVERSION |VALUE \"ProductVersion\"")
set(QM_FILE_VERSION "")
set(QM_PRODUCT_VERSION "")
foreach(_qm_line IN LISTS _qm_lines)
    if(_qm_line MATCHES "^FILEVERSION +([0-9]+), *([0-9]+), *([0-9]+), *([0-9]+)")
        set(QM_FILE_VERSION "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${CMAKE_MATCH_4}")
    elseif(_qm_line MATCHES "VALUE \"ProductVersion\", \"([0-9.]+)\"")
        set(QM_PRODUCT_VERSION "${CMAKE_MATCH_1}")
    endif()
endforeach()
if(QM_FILE_VERSION STREQUAL "" OR QM_PRODUCT_VERSION STREQUAL "")
    message(FATAL_ERROR "res/Quillmoor.rc: no FILEVERSION or ProductVersion found in its version block")
endif()
