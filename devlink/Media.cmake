# Live video, firmware upgrade, disks and digital channels: the parts that
# both the library and the simulator use (formats, ciphers, messages, font,
# media connections).
add_library(devlink_media STATIC BitmapFont.cpp FirmwareHeader.cpp FirmwareVerifier.cpp MediaMessages.cpp
                                 MediaSocket.cpp VideoCipher.cpp)
set_target_properties(devlink_media PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(devlink_media PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(devlink_media PUBLIC OpenSSL::Crypto)

# The library's side: decoding and presenting live video, uploads, format
# progress, and the media calls behind the exports.
add_library(devlink_media_client STATIC BitrateMeter.cpp FormatWatcher.cpp MediaHub.cpp Upgrader.cpp
                                        VideoDecoder.cpp VideoPipeline.cpp VideoReceiver.cpp)
set_target_properties(devlink_media_client PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                                      VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(devlink_media_client PUBLIC devlink_media qm_net PkgConfig::FFMPEG Threads::Threads)

target_sources(devlink PRIVATE MediaExports.cpp)
target_link_libraries(devlink PRIVATE devlink_media_client)
