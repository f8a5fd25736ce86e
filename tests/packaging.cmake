# The install tree and the desktop's files (menu entry, metainfo, manual pages).
add_test(NAME packaging_metadata_test
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/metadata_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(packaging_metadata_test PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
add_test(NAME packaging_install_test
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/install_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(packaging_install_test PROPERTIES TIMEOUT 300)
add_test(NAME packaging_manual_pages_test
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/manual_pages_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(packaging_manual_pages_test PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
