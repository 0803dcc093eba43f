// One live video connection of the library: its own thread reads the media
// connection and runs the stream's pipeline (decrypt, decode, present).
// Shared: the thread keeps the receiver alive until it has ended, so a
// receiver may be stopped from anywhere, even from inside present().
#pragma once

#include "devlink/media/MediaSocket.h"
#include "devlink/mediaclient/VideoPipeline.h"

#include <memory>
#include <thread>

class VideoReceiver : public std::enable_shared_from_this<VideoReceiver> {
public:
    VideoReceiver(int logonId, int channel, MediaSocket socket, VideoPipeline::Hooks hooks);
    ~VideoReceiver();

    // Opens the decoder and starts the thread.
    bool Start(std::string& error);
    // Ends the connection; waits for the thread unless called on it.
    void Stop();

    int LogonId() const { return m_logonId; }
    int Channel() const { return m_channel; }
    VideoPipeline& Pipeline() { return m_pipeline; }

private:
    void Run();

    const int m_logonId;
    const int m_channel;
    MediaSocket m_socket;
    VideoPipeline m_pipeline;
    std::thread m_thread;
};
