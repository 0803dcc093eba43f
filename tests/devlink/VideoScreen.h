// The application's video window as the media tests see it: counts and
// keeps the pictures presented into it.
#pragma once

#include "DevLinkSDK.h"
#include "video/VideoDecoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

// Takes pictures from the library through a function pointer plus context. It keeps a copy of the
// latest picture and a running count under one mutex, and wakes every waiter on each present.
// Window() hands out this object's address together with Present, so the object must outlive the
// window. Next() reads the count before it waits, so only pictures arriving after the call count
// toward it.
class VideoScreen {
public:
    static void Present(void* context, const uint8_t* pixels, int width, int height, int stride)
    {
        auto* self = static_cast<VideoScreen*>(context);
        std::lock_guard lock(self->m_mutex);
        self->m_last.width = width;
        self->m_last.height = height;
        self->m_last.stride = stride;
        // Copies stride times height bytes, row padding included: stride 2560 and height 720 keep
        // 1,843,200 bytes.
        self->m_last.pixels.assign(pixels, pixels + static_cast<size_t>(stride) * height);
        ++self->m_presents;
        self->m_cv.notify_all();
    }
    DevLinkVideoWindow Window() { return {this, &VideoScreen::Present}; }
    int Presents()
    {
        std::lock_guard lock(m_mutex);
        return m_presents;
    }
    bool WaitPresents(int count, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] { return m_presents >= count; });
    }
    BgraPicture Last()
    {
        std::lock_guard lock(m_mutex);
        return m_last;
    }
    // Waits for `count` more pictures and returns the last.
    BgraPicture Next(int count = 1)
    {
        EXPECT_TRUE(WaitPresents(Presents() + count));
        return Last();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_presents = 0;
    BgraPicture m_last;
};
