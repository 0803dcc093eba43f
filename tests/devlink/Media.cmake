# Included from tests/devlink/CMakeLists.txt (helpers: tests/CMakeLists.txt).
set(media_dir ${CMAKE_CURRENT_LIST_DIR})
qm_add_test(NAME test_devlink_media
  SOURCES ${media_dir}/UpgradeFirmwareTest.cpp ${media_dir}/VideoPictureTest.cpp ${media_dir}/VideoPipelineTest.cpp ${media_dir}/VideoCipherTest.cpp ${media_dir}/DiskModelTest.cpp
  LIBS sim_media devlink_media_client Qt6::Core)

# The real library, loaded by file name, against simulated devices with
# their media side on loopback.
qm_add_test(NAME test_devlink_media_e2e
  SOURCES ${media_dir}/VideoE2ETest.cpp ${media_dir}/DiskE2ETest.cpp ${media_dir}/UpgradeE2ETest.cpp
          ${media_dir}/UpgradeDevsimTest.cpp ${media_dir}/CallbackReentryE2ETest.cpp
  LIBS qm_core sim_media)
add_dependencies(test_devlink_media_e2e devlink lanprobe devsim)
