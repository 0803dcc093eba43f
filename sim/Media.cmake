# Simulated live video, firmware store, disks and digital channels, and the
# media connections of the simulated devices.
add_library(sim_media STATIC
  DigitalChannels.cpp DiskModel.cpp FirmwareMaker.cpp FirmwareStore.cpp MediaConfig.cpp MediaDevice.cpp MediaServer.cpp
  PictureComposer.cpp VideoEncoder.cpp VideoRecordMaker.cpp VideoSettingsReader.cpp VideoSource.cpp)
target_include_directories(sim_media PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sim_media PUBLIC devlink_media sim_session PkgConfig::FFMPEG Threads::Threads)

# devsim devices get their media side with their session service.
target_sources(qm_sim PRIVATE SimMediaLink.cpp)
target_link_libraries(qm_sim PUBLIC sim_media)

# Makes firmware files for the simulated devices (docs/firmware-format.md).
add_executable(mkfirmware MkFirmware.cpp)
target_link_libraries(mkfirmware PRIVATE sim_media)
