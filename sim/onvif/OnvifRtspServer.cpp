/*
 * Runs the RTSP server for one simulated camera on a private GLib main loop thread. Start builds
 * one media factory per profile at the profile's stream path, with a launch line chosen by the
 * profile's codec, plus a digest user list when the camera needs a login. Refresh rebuilds both
 * from the camera's current state. OnAccept takes connections on the camera's socket, checks each
 * peer and hands it to the server. For each new media, Configure starts a VideoSource whose
 * packets feed that media's appsrc, and the feeder is released along with the media.
 */
#include "sim/onvif/OnvifRtspServer.h"

#include "sim/media/VideoSource.h"
#include "sim/onvif/OnvifCamera.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

namespace {

// This is the single role that every digest user receives and every factory grants.
constexpr const char* kRole = "viewer";
// Each media stores its feeder under this key.
constexpr const char* kFeederKey = "quellmark-feeder";

// Device picture values from ONVIF's 0 to 100.
VideoPicture PictureOf(const OnvifImaging& imaging, const OnvifEncoder& encoder, int channel)
{
    VideoPicture picture;
    picture.width = encoder.width;
    picture.height = encoder.height;
    picture.name = "Channel " + std::to_string(channel + 1);
    // Brightness 0..100 maps onto 64..192, so 50 gives 64+64=128.
    picture.brightness = 64 + static_cast<int>(imaging.brightness * 128 / 100);
    // Contrast 50 gives 128 and 100 gives 256, which the next line clamps to 255.
    picture.contrast = static_cast<int>(imaging.contrast * 256 / 100);
    picture.contrast = std::min(picture.contrast, 255);
    // Zero saturation turns the picture grey.
    picture.grey = imaging.saturation <= 0;
    return picture;
}

// Feeds one client's appsrc from a VideoSource of its own.
struct Feeder {
    std::unique_ptr<VideoSource> source;
    GstElement* src;
};

// This is the destroy callback for a feeder. The source stops before the appsrc reference is
// dropped, so the sink never pushes into a released element.
void StopFeeder(gpointer data)
{
    auto* feeder = static_cast<Feeder*>(data);
    feeder->source->Stop();
    gst_object_unref(feeder->src);
    delete feeder;
}

// Launch(false) yields an appsrc named src, then h264parse, then rtph264pay named pay0. The RTSP
// server finds the stream by the pay0 name and Configure finds the appsrc by the src name.
// config-interval=-1 repeats the parameter sets with each keyframe.
std::string Launch(bool h265)
{
    const char* codec = h265 ? "h265" : "h264";
    return std::string("( appsrc name=src is-live=true format=time do-timestamp=true ! ") + codec + "parse ! rtp" +
           codec + "pay name=pay0 pt=96 config-interval=-1 )";
}

} // namespace

// Holds everything one running server owns; Start creates it and Stop tears it down.
struct OnvifRtspInternals {
    OnvifCamera* camera = nullptr;
    std::function<bool(std::uint32_t)> allows;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GstRTSPServer* server = nullptr;
    GstRTSPAuth* auth = nullptr;
    GSource* accept = nullptr;
    GSocket* listener = nullptr;
    std::vector<GstRTSPMediaFactory*> factories; // one per profile, owned by the mount points
    std::mutex mutex;
    std::set<std::string> users; // digest users the auth knows
};

namespace {

struct StreamOf {
    OnvifCamera* camera;
    int profile;
};

void Configure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data)
{
    // Copies the camera and profile out of the signal data, which lives as long as the signal
    // connection.
    const StreamOf stream = *static_cast<StreamOf*>(data);
    GstElement* bin = gst_rtsp_media_get_element(media);
    // Takes a reference to the appsrc named in the launch line. If it is missing, no feeder is
    // made and the media gets no data.
    GstElement* src = gst_bin_get_by_name_recurse_up(GST_BIN(bin), "src");
    gst_object_unref(bin);
    if (!src)
        return;
    // The provider re-reads the camera state on every call and returns false once the profile no
    // longer exists. The clock offset is the camera's time minus the host's clock.
    auto provider = [stream](VideoSettings& settings) {
        const OnvifState state = stream.camera->State();
        if (stream.profile >= static_cast<int>(state.encoders.size()))
            return false;
        const OnvifEncoder& encoder = state.encoders[static_cast<std::size_t>(stream.profile)];
        const int channel = stream.profile / 2;
        settings.encoding = {encoder.width, encoder.height, encoder.frameRate,
                             encoder.kbps,  encoder.gop,    encoder.codec == "H265"};
        settings.picture = PictureOf(state.imaging[static_cast<std::size_t>(channel)], encoder, channel);
        settings.clockOffset = stream.camera->Now() - static_cast<std::int64_t>(std::time(nullptr));
        return true;
    };
    // The sink holds the appsrc until the source has stopped.
    auto sink = [src](VideoPacket&& packet) {
        // Each packet is copied into a new buffer, and non-keyframes are flagged as delta units.
        // gst_app_src_push_buffer takes ownership of the buffer.
        GstBuffer* buffer = gst_buffer_new_memdup(packet.data.data(), packet.data.size());
        if (!packet.keyframe)
            GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
        gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    };
    // One feeder is made per media. If Start fails, the feeder is torn down at once and the media
    // receives no data.
    auto* feeder = new Feeder{std::make_unique<VideoSource>(provider, sink), src};
    std::string error;
    if (!feeder->source->Start(error)) {
        std::fprintf(stderr, "devsim: RTSP stream: %s\n", error.c_str());
        StopFeeder(feeder);
        return;
    }
    // Tying the feeder to the media stops the source when the media is finalised.
    g_object_set_data_full(G_OBJECT(media), kFeederKey, feeder, StopFeeder);
}

gboolean OnAccept(GSocket* listener, GIOCondition, gpointer data)
{
    auto* internals = static_cast<OnvifRtspInternals*>(data);
    // A failed accept keeps the source running for the next connection.
    GSocket* client = g_socket_accept(listener, nullptr, nullptr);
    if (!client)
        return G_SOURCE_CONTINUE;
    GSocketAddress* remote = g_socket_get_remote_address(client, nullptr);
    bool allowed = false;
    std::string ip;
    int port = 0;
    if (remote && G_IS_INET_SOCKET_ADDRESS(remote)) {
        GInetAddress* address = g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote));
        // Only IPv4 peers are checked with allows, and any other peer stays refused. The address
        // bytes are in network order, hence ntohl.
        if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV4) {
            std::uint32_t peer = 0;
            std::memcpy(&peer, g_inet_address_to_bytes(address), sizeof peer);
            allowed = internals->allows(ntohl(peer));
            gchar* text = g_inet_address_to_string(address);
            ip = text;
            g_free(text);
            port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(remote));
        }
    }
    if (remote)
        g_object_unref(remote);
    if (!allowed || !gst_rtsp_server_transfer_connection(internals->server, client, ip.c_str(), port, nullptr))
        g_object_unref(client); // transfer takes the socket only when it succeeds
    return G_SOURCE_CONTINUE;
}

GstRTSPFilterResult DropClient(GstRTSPServer*, GstRTSPClient*, gpointer)
{
    // Used at shutdown to remove every client.
    return GST_RTSP_FILTER_REMOVE;
}

} // namespace

OnvifRtspServer::OnvifRtspServer(OnvifCamera& camera, std::function<bool(std::uint32_t peer)> allows)
    : m_camera(camera), m_allows(std::move(allows))
{
    // gst_init runs once per process, however many servers are created.
    static std::once_flag initialised;
    std::call_once(initialised, [] { gst_init(nullptr, nullptr); });
}

OnvifRtspServer::~OnvifRtspServer()
{
    Stop();
}

bool OnvifRtspServer::Start(int listeningSocket)
{
    // A restart first tears down any earlier server.
    Stop();
    GSocket* listener = g_socket_new_from_fd(listeningSocket, nullptr);
    // The socket is owned from the call onward, so on failure its descriptor is closed here.
    if (!listener) {
        close(listeningSocket);
        return false;
    }
    m_internals = std::make_unique<OnvifRtspInternals>();
    OnvifRtspInternals& in = *m_internals;
    in.camera = &m_camera;
    in.allows = m_allows;
    in.listener = listener;
    in.context = g_main_context_new();
    in.loop = g_main_loop_new(in.context, FALSE);
    in.server = gst_rtsp_server_new();
    // Any auth mode other than None means digest login on RTSP.
    const bool login = m_camera.Config().auth != OnvifConfig::Auth::None;
    if (login) {
        in.auth = gst_rtsp_auth_new();
        gst_rtsp_auth_set_supported_methods(in.auth, GST_RTSP_AUTH_DIGEST);
        gst_rtsp_server_set_auth(in.server, in.auth);
    }
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(in.server);
    const int profiles = static_cast<int>(m_camera.State().encoders.size());
    for (int profile = 0; profile < profiles; ++profile) {
        GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
        // TCP only: RTP is interleaved on the RTSP connection.
        gst_rtsp_media_factory_set_protocols(factory, GST_RTSP_LOWER_TRANS_TCP);
        if (login) {
            // The role lets token holders access the factory and construct its media.
            gst_rtsp_media_factory_add_role(factory, kRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                            GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
        }
        // Each factory's signal carries its own StreamOf, freed by the closure's destroy callback.
        g_signal_connect_data(
            factory, "media-configure", G_CALLBACK(Configure), new StreamOf{&m_camera, profile},
            [](gpointer data, GClosure*) { delete static_cast<StreamOf*>(data); }, static_cast<GConnectFlags>(0));
        in.factories.push_back(factory);
        gst_rtsp_mount_points_add_factory(mounts, OnvifTokens::StreamPath(profile).c_str(), factory);
    }
    g_object_unref(mounts);
    // Sets the launch lines and users before the first connection can be accepted.
    Refresh();
    // The accept source is attached to the private context, so OnAccept runs on the server thread.
    in.accept = g_socket_create_source(listener, G_IO_IN, nullptr);
    g_source_set_callback(in.accept, G_SOURCE_FUNC(OnAccept), &in, nullptr);
    g_source_attach(in.accept, in.context);
    // The thread captures in by reference. That reference stays valid because Stop joins the
    // thread before m_internals is reset.
    m_thread = std::thread([&in] {
        // Clients handed over attach to this thread's default context.
        g_main_context_push_thread_default(in.context);
        g_main_loop_run(in.loop);
        // After the loop ends, every client is dropped. The context is then drained without
        // blocking, so pending session and media teardown runs before Stop frees the server.
        gst_rtsp_server_client_filter(in.server, DropClient, nullptr);
        // Sessions end and their media close on this context.
        while (g_main_context_iteration(in.context, FALSE)) {
        }
        g_main_context_pop_thread_default(in.context);
    });
    return true;
}

void OnvifRtspServer::Stop()
{
    if (!m_internals)
        return;
    OnvifRtspInternals& in = *m_internals;
    // The loop is quit and the thread joined first, so no callback can run while the objects below
    // are released.
    g_main_loop_quit(in.loop);
    if (m_thread.joinable())
        m_thread.join();
    // The accept source is destroyed before the listener socket is closed and released.
    g_source_destroy(in.accept);
    g_source_unref(in.accept);
    g_socket_close(in.listener, nullptr);
    g_object_unref(in.listener);
    g_object_unref(in.server);
    if (in.auth)
        g_object_unref(in.auth);
    g_main_loop_unref(in.loop);
    g_main_context_unref(in.context);
    m_internals.reset();
}

void OnvifRtspServer::Refresh()
{
    if (!m_internals)
        return;
    OnvifRtspInternals& in = *m_internals;
    const OnvifState state = m_camera.State();
    // Bounding the loop by both sizes covers a state whose encoder count differs from Start's. A
    // new launch line only affects media constructed afterwards.
    for (std::size_t profile = 0; profile < in.factories.size() && profile < state.encoders.size(); ++profile)
        gst_rtsp_media_factory_set_launch(in.factories[profile],
                                          Launch(state.encoders[profile].codec == "H265").c_str());
    if (!in.auth)
        return;
    std::lock_guard lock(in.mutex);
    // All digest entries are dropped and rebuilt, so a removed or renamed user cannot start new
    // requests.
    for (const std::string& user : in.users)
        gst_rtsp_auth_remove_digest(in.auth, user.c_str());
    in.users.clear();
    for (const OnvifUser& user : state.users) {
        // Every user gets the viewer role, whatever their level.
        GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, kRole, nullptr);
        gst_rtsp_auth_add_digest(in.auth, user.name.c_str(), user.password.c_str(), token);
        gst_rtsp_token_unref(token);
        in.users.insert(user.name);
    }
}
