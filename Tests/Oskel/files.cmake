# Program files, file types, file-system helpers and bank archives (Oskel::FileStream,
# Oskel::FileSystem, Oskel::Zip).
add_library(oskel_files_test_support OBJECT ${CMAKE_CURRENT_LIST_DIR}/FilesTestSupport.cpp)
kettro_target_defaults(oskel_files_test_support)
target_link_libraries(oskel_files_test_support PUBLIC oskel GTest::gtest)

kettro_add_test(oskel_filesystem_test LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileTypeTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FileSystemTest.cpp
    LIBS oskel oskel_files_test_support)

kettro_add_test(oskel_zip_test LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZipArchiveTest.cpp
    LIBS oskel oskel_files_test_support)
target_compile_definitions(oskel_zip_test
    PRIVATE KETTRO_HOSTILE_ZIPS="${CMAKE_CURRENT_LIST_DIR}/hostile_zips.py")

kettro_add_test(oskel_filestream_test LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BINFileStreamTest.cpp
    LIBS oskel oskel_files_test_support)

kettro_add_test(oskel_qor_test LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/QORFileStreamTest.cpp
    LIBS oskel oskel_files_test_support)
