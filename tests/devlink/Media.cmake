# Included from tests/devlink/CMakeLists.txt (helpers: tests/CMakeLists.txt).
set(media_dir ${CMAKE_CURRENT_LIST_DIR})
qm_add_test(NAME test_devlink_media
  SOURCES ${media_dir}/UpgradeFirmwareTest.cpp ${media_dir}/VideoPictureTest.cpp ${media_dir}/VideoPipelineTest.cpp ${media_dir}/VideoCipherTest.cpp ${media_dir}/DiskModelTest.cpp
  LIBS sim_media devlink_media_client Qt6::Core)

# libFuzzer target of the firmware header parser and verifier: only with
# -DQM_FUZZ=ON and clang. The short ctest run is skipped without it.
set(fuzz_sources ${media_dir}/UpgradeFirmwareFuzz.cpp ${CMAKE_SOURCE_DIR}/devlink/FirmwareHeader.cpp
                 ${CMAKE_SOURCE_DIR}/devlink/FirmwareVerifier.cpp)
if(QM_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_firmware_header ${fuzz_sources})
  set_target_properties(fuzz_firmware_header PROPERTIES AUTOMOC OFF)
  target_compile_options(fuzz_firmware_header PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
                                                      -Wno-unknown-warning-option)
  target_link_options(fuzz_firmware_header PRIVATE -fsanitize=fuzzer,address,undefined)
  target_include_directories(fuzz_firmware_header PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(fuzz_firmware_header PRIVATE OpenSSL::Crypto)
  add_test(NAME UpgradeFirmwareFuzz COMMAND fuzz_firmware_header -runs=200000 -max_total_time=20)
else()
  add_test(NAME UpgradeFirmwareFuzz COMMAND sh -c "echo 'fuzz target not built (needs -DQM_FUZZ=ON and clang)'; exit 77")
endif()
set_tests_properties(UpgradeFirmwareFuzz PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# The real library, loaded by file name, against simulated devices with
# their media side on loopback.
qm_add_test(NAME test_devlink_media_e2e
  SOURCES ${media_dir}/VideoE2ETest.cpp ${media_dir}/DiskE2ETest.cpp ${media_dir}/UpgradeE2ETest.cpp
          ${media_dir}/UpgradeDevsimTest.cpp ${media_dir}/CallbackReentryE2ETest.cpp
  LIBS qm_core sim_media)
add_dependencies(test_devlink_media_e2e devlink lanprobe devsim)
