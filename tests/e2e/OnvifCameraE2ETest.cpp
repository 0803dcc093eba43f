// The simulator's ONVIF cameras end to end, on loopback in the test's own
// namespace, driven by independent clients: python3-zeep with the published
// WSDLs and npm onvif 0.8.3 log in under every authentication mode, read and
// change the cameras; the changes show in the state files and in the
// decoded RTSP picture; the authentication table, firmware uploads by curl
// and the schema check of every reply kind the clients collected.
#include "DevsimRunner.h"
#include "ProcessRunner.h"
#include "sim/media/FirmwareMaker.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <json-c/json.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

// Folder of the schemas and of validate.py; every client script gets it as "schemas", and the last
// test runs its validator on the collected replies.
const std::string kSchemas = QM_SOURCE_DIR "/../shared/onvif-schemas";
const std::string kScripts = QM_SOURCE_DIR "/tests/sim/onvif";
// The npm client is loaded from this folder; when it lacks the package the npm test is skipped, or
// fails if QUELLMARK_PEERS_REQUIRED is set.
const std::string kNpmPeer = QM_PEERS_DIR "/onvif-0.8.3";
constexpr const char* kPassword = "Cam-pass-7";
// Product code given to every simulated camera; the accepted firmware image is built for this type
// and the refused one for the next code up.
constexpr int kProductCode = 1025;
// Each camera's reboot time; tests that reboot a camera sleep this long plus a margin before
// expecting it back.
constexpr int kRebootMs = 1500;

// One simulated camera: its display name, loopback address and authentication mode, passed to the
// simulator and to the clients alike.
struct Camera {
    std::string name;
    std::string ip;
    std::string auth;
    // Appended as raw JSON inside the camera's fleet object, so it must start with a comma or be
    // empty.
    std::string extra; // more fleet keys
};

// Order matters: the camera at index i gets MAC suffix i+1 and the state file of that name, tests
// pick cameras by index, the first four are the plain authentication modes, and the fifth,
// "quirky", serves only media2 and has two channels.
const std::vector<Camera> kCameras = {
    {"none", "127.79.0.10", "none", ""},
    {"wsse", "127.79.0.11", "wsse", ""},
    {"digest", "127.79.0.12", "digest", ""},
    {"both", "127.79.0.13", "both", ""},
    {"quirky", "127.79.0.14", "digest",
     R"(, "onvif_quirks": ["media2_only", "local_time_as_utc"], "onvif_channels": 2)"},
    {"faulty", "127.79.0.15", "none", R"(, "onvif_firmware_fault": true)"},
};

// Builds the simulator's fleet description by string concatenation: one device object per entry of
// kCameras, all on HTTP port 8080 and RTSP port 8554, listed under "devices".
std::string FleetJson()
{
    std::string devices;
    int index = 0;
    for (const Camera& c : kCameras) {
        char mac[32];
        // The pre-increment numbers the first camera 01, so kCameras[0] gets "02:51:4D:30:00:01";
        // SavedState relies on the same numbering.
        std::snprintf(mac, sizeof mac, "02:51:4D:30:00:%02X", ++index);
        // The ",\n" separator goes only before the second and later entries, which keeps the array
        // valid JSON.
        devices +=
            std::string(devices.empty() ? "" : ",\n") + R"({"mac": ")" + mac + R"(", "ip": ")" + c.ip +
            R"(", "mask": "255.0.0.0", "onvif_only": true, "http_port": 8080, "rtsp_port": 8554, "product_code": )" +
            std::to_string(kProductCode) + R"(, "onvif_name": "Cam )" + c.name + R"(", "onvif_auth": ")" + c.auth +
            R"(", "onvif_reboot_ms": )" + std::to_string(kRebootMs) + R"(, "password": ")" + kPassword + "\"" +
            c.extra + "}";
    }
    return R"({"options": {"reboot_silence_ms": 1000}, "devices": [)" + devices + "]}";
}

using JsonPtr = std::unique_ptr<json_object, decltype(&json_object_put)>;

// Owning handle that releases the tree with json_object_put; null when the text is not JSON, which
// the tests check with ASSERT_TRUE.
JsonPtr Parse(const std::string& text)
{
    return JsonPtr(json_tokener_parse(text.c_str()), &json_object_put);
}

// Returns "" when the key is absent, so a missing field shows up as a mismatch in EXPECT_EQ rather
// than as a crash.
std::string Field(json_object* object, const char* key)
{
    json_object* value = nullptr;
    return json_object_object_get_ex(object, key, &value) ? json_object_get_string(value) : "";
}

// Mean luma of decoded H.264 pictures of an RTSP stream, read with
// GStreamer's RTSP client (credentials set as properties) and decoded by
// libavcodec; -1 when no picture came.
double MeanLuma(const std::string& uri, const std::string& user, const std::string& password)
{
    // gst_init must run before any pipeline is built; call_once runs it a single time however many
    // streams the tests read.
    static std::once_flag initialised;
    std::call_once(initialised, [] { gst_init(nullptr, nullptr); });
    GError* error = nullptr;
    // TCP transport and byte-stream, access-unit alignment make each appsink sample one whole
    // Annex B access unit, which is handed to libavcodec unchanged as one packet.
    GstElement* pipeline = gst_parse_launch("rtspsrc name=src protocols=tcp latency=0 ! rtph264depay ! h264parse ! "
                                            "video/x-h264,stream-format=byte-stream,alignment=au ! appsink name=sink",
                                            &error);
    // A pipeline that cannot be built is reported like a stream with no picture.
    if (!pipeline) {
        g_clear_error(&error);
        return -1;
    }
    // gst_bin_get_by_name returns a new reference, so it is released once the credentials and
    // location are set.
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    g_object_set(src, "location", uri.c_str(), "user-id", user.c_str(), "user-pw", password.c_str(), nullptr);
    gst_object_unref(src);
    // The sink reference is kept for the pull loop and released only after the pipeline is
    // stopped.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double sum = 0;
    int pictures = 0;
    // At most 60 samples or 5 decoded pictures; each pull waits up to 5 seconds, and a timeout
    // ends the loop, which is how a refused RTSP login gives -1.
    for (int samples = 0; samples < 60 && pictures < 5; ++samples) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND);
        if (!sample)
            break;
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // The packet points into the mapped buffer without copying, so it must be sent to the
            // decoder before the unmap below.
            packet->data = map.data;
            packet->size = static_cast<int>(map.size);
            if (avcodec_send_packet(context, packet) == 0) {
                // The decoder may hold pictures back, so one packet can yield no frame or several;
                // every frame it has ready is drained here.
                while (avcodec_receive_frame(context, frame) == 0) {
                    double total = 0;
                    // Only plane 0, the luma, is summed, with rows stepped by linesize because
                    // rows can be padded; a 640x360 picture divides its total by 230400.
                    for (int y = 0; y < frame->height; ++y) {
                        for (int x = 0; x < frame->width; ++x)
                            total += frame->data[0][y * frame->linesize[0] + x];
                    }
                    sum += total / (frame->width * frame->height);
                    ++pictures;
                }
            }
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    // The result is the mean of the per-picture means, or -1 when nothing was decoded.
    return pictures ? sum / pictures : -1;
}

class OnvifCameraE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp fills in the XXXXXX in place; the name is copied into s_folder before the local
        // array goes out of scope.
        char folder[] = "/tmp/qm_onvif_e2e.XXXXXX";
        s_folder = mkdtemp(folder) ? folder : "/tmp";
        // The replies folder is shared by the whole suite: every client writes its replies there,
        // and the schema test validates all of them.
        fs::create_directories(Replies());
        // A failed start is kept rather than asserted here, so that SetUp fails every test with
        // the simulator's reason.
        s_devsim = new DevsimRunner;
        if (!s_devsim->Start(s_folder, FleetJson()))
            s_startError = s_devsim->Error();
    }

    static void TearDownTestSuite()
    {
        delete s_devsim;
        s_devsim = nullptr;
        std::error_code error;
        fs::remove_all(s_folder, error);
    }

    void SetUp() override { ASSERT_TRUE(s_startError.empty()) << s_startError; }

    static std::string Replies() { return s_folder + "/replies"; }

    // Device service address on port 8080, the http_port FleetJson gives every camera.
    static std::string Xaddr(const Camera& c) { return "http://" + c.ip + ":8080/onvif/device_service"; }

    // Settings for a client script, the password among them (on stdin).
    static std::string ClientInput(const Camera& c, const std::string& more = {})
    {
        // The password travels inside this JSON on the script's stdin rather than on its command
        // line; more is spliced in raw before the closing brace and must start with a comma.
        return R"({"name": ")" + c.name + R"(", "xaddr": ")" + Xaddr(c) + R"(", "hostname": ")" + c.ip +
               R"(", "port": 8080, "auth": ")" + c.auth + R"(", "user": "admin", "password": ")" + kPassword +
               R"(", "schemas": ")" + kSchemas + R"(", "replies": ")" + Replies() + "\"" + more + "}";
    }

    // A nonzero exit is a non-fatal failure, so the caller still gets the parsed output, which is
    // null when the script printed no JSON.
    static JsonPtr Zeep(const std::string& command, const std::string& input)
    {
        std::string out;
        const int rc = ProcessRunner::Run({"/usr/bin/python3", kScripts + "/zeep_client.py", command}, &out, input);
        EXPECT_EQ(rc, 0) << out;
        return Parse(out);
    }

    // The camera's saved ONVIF state (the "onvif" setting of its state file).
    static JsonPtr SavedState(int index)
    {
        char name[32];
        // The file name is the camera's MAC without colons; index 2 gives
        // "/state/02514D300003.json", the third camera in kCameras.
        std::snprintf(name, sizeof name, "/state/02514D3000%02X.json", index + 1);
        JsonPtr root(json_object_from_file((s_folder + name).c_str()), &json_object_put);
        json_object* settings = nullptr;
        json_object* onvif = nullptr;
        // Null when the file is missing, is not JSON, or has no settings.onvif object.
        if (!root || !json_object_object_get_ex(root.get(), "settings", &settings) ||
            !json_object_object_get_ex(settings, "onvif", &onvif))
            return JsonPtr(nullptr, &json_object_put);
        // json_object_get takes its own reference to the inner object, so it outlives root, which
        // is released on return.
        return JsonPtr(json_object_get(onvif), &json_object_put);
    }

    // Turns a missing npm peer from a skip into a failure.
    static bool PeersRequired() { return std::getenv("QUELLMARK_PEERS_REQUIRED") != nullptr; }

    static std::string s_folder;
    static DevsimRunner* s_devsim;
    static std::string s_startError;
};

std::string OnvifCameraE2E::s_folder;
DevsimRunner* OnvifCameraE2E::s_devsim = nullptr;
std::string OnvifCameraE2E::s_startError;

// Gives -1 when the key is absent; the expected values are non-negative, so absence fails the
// comparison.
double Number(json_object* object, const char* key)
{
    json_object* value = nullptr;
    return json_object_object_get_ex(object, key, &value) ? json_object_get_double(value) : -1;
}

// Element index of the array under key; null when the key is absent or the index is past the end.
json_object* At(json_object* object, const char* key, int index)
{
    json_object* list = nullptr;
    json_object_object_get_ex(object, key, &list);
    return list ? json_object_array_get_idx(list, static_cast<size_t>(index)) : nullptr;
}

TEST_F(OnvifCameraE2E, AuthenticationTableGivesTheStatusTheRulesSay)
{
    std::string cameras;
    for (const Camera& c : kCameras) {
        // Only the four plain modes are tabled; the expected map has no row for the other two
        // cameras.
        if (c.name == "quirky" || c.name == "faulty")
            continue;
        cameras += std::string(cameras.empty() ? "" : ",") + ClientInput(c);
    }
    const JsonPtr table = Zeep("auth-table", R"({"cameras": [)" + cameras + "]}");
    ASSERT_TRUE(table);
    // none, right, wrong user, wrong password, replayed nonce, stale timestamp
    const std::map<std::string, std::vector<int>> expected = {
        {"none", {200, 200, 200, 200, 200, 200}},
        {"wsse", {400, 200, 400, 400, 400, 400}},
        {"digest", {401, 200, 401, 401, 401, 401}},
        // Both wanted: the digest challenge first; a stale token with a
        // right digest is the WS-Security refusal.
        {"both", {401, 200, 401, 401, 401, 400}},
    };
    const std::vector<std::string> cases = {"none", "right", "wrong_user", "wrong_password", "replayed", "stale"};
    // Four cameras times six cases: 24 rows.
    ASSERT_EQ(json_object_array_length(table.get()), expected.size() * cases.size());
    for (size_t i = 0; i < json_object_array_length(table.get()); ++i) {
        json_object* row = json_object_array_get_idx(table.get(), i);
        const std::string camera = Field(row, "camera");
        const std::string which = Field(row, "case");
        // Position of the case name in cases, which selects the expected status; expected.at
        // throws for a camera name not in the map.
        const auto at = std::find(cases.begin(), cases.end(), which) - cases.begin();
        EXPECT_EQ(static_cast<int>(Number(row, "status")), expected.at(camera)[static_cast<size_t>(at)])
            << camera << " / " << which;
    }
}

TEST_F(OnvifCameraE2E, ZeepLogsInReadsAndChangesEveryAuthMode)
{
    // The first five cameras, leaving out "faulty"; the brightness values are 20, 30, 40, 50 and
    // 60.
    for (size_t i = 0; i < 5; ++i) {
        const Camera& c = kCameras[i];
        const int brightness = 20 + static_cast<int>(i) * 10;
        const JsonPtr result = Zeep("session", ClientInput(c, R"(, "brightness": )" + std::to_string(brightness) +
                                                                  R"(, "width": 800, "height": 448)"));
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(Field(result.get(), "model"), "Cam " + c.name);
        // The quirky camera, set up with two channels, is expected to report four profiles, the
        // others two.
        EXPECT_EQ(Number(result.get(), "profiles"), c.name == "quirky" ? 4 : 2) << c.name;
        EXPECT_EQ(Field(result.get(), "uri"), "rtsp://" + c.ip + ":8554/stream0");
        EXPECT_EQ(Number(result.get(), "brightness_after"), brightness) << c.name;
        EXPECT_EQ(Number(result.get(), "width"), 800) << c.name;
        EXPECT_EQ(Field(result.get(), "encoding"), c.name == "quirky" ? "H265" : "H264");
        // The state file shows the change was saved, not just echoed back by the camera.
        const JsonPtr saved = SavedState(static_cast<int>(i));
        ASSERT_TRUE(saved) << c.name;
        EXPECT_EQ(Number(At(saved.get(), "imaging", 0), "brightness"), brightness) << c.name;
        EXPECT_EQ(Number(At(saved.get(), "encoders", 0), "width"), 800) << c.name;
    }
}

TEST_F(OnvifCameraE2E, NpmOnvifLogsInReadsAndChangesEveryAuthMode)
{
    if (!fs::exists(kNpmPeer + "/node_modules/onvif/package.json")) {
        if (PeersRequired())
            FAIL() << "npm onvif 0.8.3 missing in " << kNpmPeer << " (scripts/test_peers.sh fetches it)";
        GTEST_SKIP() << "npm onvif 0.8.3 not fetched: run scripts/test_peers.sh BUILD first";
    }
    // The four plain authentication modes with brightness 65, 70, 75 and 80, values unlike those
    // the zeep test sets, so a saved value from that test cannot pass here.
    for (size_t i = 0; i < 4; ++i) {
        const Camera& c = kCameras[i];
        const int brightness = 65 + static_cast<int>(i) * 5;
        std::string out;
        const int rc =
            ProcessRunner::Run({"node", kScripts + "/npm_client.js", kNpmPeer}, &out,
                               ClientInput(c, R"(, "brightness": )" + std::to_string(brightness) +
                                                  R"(, "width": 640, "height": 360, "frameRate": 15, "kbps": 768)"));
        ASSERT_EQ(rc, 0) << c.name << ": " << out;
        const JsonPtr result = Parse(out);
        ASSERT_TRUE(result) << out;
        EXPECT_EQ(Field(result.get(), "model"), "Cam " + c.name);
        EXPECT_EQ(Field(result.get(), "uri"), "rtsp://" + c.ip + ":8554/stream0");
        EXPECT_EQ(Number(result.get(), "brightness_after"), brightness) << c.name;
        EXPECT_EQ(Number(result.get(), "width"), 640) << c.name;
        EXPECT_EQ(Number(result.get(), "frame_rate"), 15) << c.name;
        const JsonPtr saved = SavedState(static_cast<int>(i));
        ASSERT_TRUE(saved);
        EXPECT_EQ(Number(At(saved.get(), "imaging", 0), "brightness"), brightness) << c.name;
        EXPECT_EQ(Number(At(saved.get(), "encoders", 0), "frame_rate"), 15) << c.name;
    }
}

TEST_F(OnvifCameraE2E, BrightnessChangesTheMeanLumaOfTheDigestProtectedStream)
{
    // The digest camera, so the RTSP login below uses the same credentials.
    const Camera& c = kCameras[2];
    const std::string uri = "rtsp://" + c.ip + ":8554/stream0";
    double luma[2] = {};
    const int levels[2] = {10, 90};
    for (int i = 0; i < 2; ++i) {
        Zeep("call", ClientInput(c, R"(, "operation": "GetDeviceInformation")"));
        const std::string set = R"(, "brightness": )" + std::to_string(levels[i]) + R"(, "width": 640, "height": 360)";
        ASSERT_TRUE(Zeep("session", ClientInput(c, set)));
        luma[i] = MeanLuma(uri, "admin", kPassword);
        // A value above zero rules out the -1 of a stream that gave no picture.
        ASSERT_GT(luma[i], 0) << "no picture at brightness " << levels[i];
    }
    RecordProperty("mean_luma_brightness_10", static_cast<int>(luma[0]));
    RecordProperty("mean_luma_brightness_90", static_cast<int>(luma[1]));
    std::printf("mean luma: brightness 10 -> %.1f, brightness 90 -> %.1f\n", luma[0], luma[1]);
    // Brightness 90 must raise the mean luma by more than 40 over brightness 10.
    EXPECT_GT(luma[1], luma[0] + 40) << luma[0] << " -> " << luma[1];
    EXPECT_LT(MeanLuma(uri, "admin", "wrong"), 0) << "a wrong RTSP password gets no picture";
}

// Posts the file's raw bytes and returns only the HTTP status curl prints; the body is discarded,
// and a connection failure prints "000", giving 0.
int Curl(const std::string& file, const std::string& uri)
{
    std::string code;
    ProcessRunner::Run({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-H",
                        "Content-Type: application/octet-stream", "--data-binary", "@" + file, uri},
                       &code);
    return std::atoi(code.c_str());
}

// Writes a generated 64 KiB firmware image for one device type and returns the path so it can be
// used inline.
std::string MakeImage(const std::string& path, const std::string& version, uint16_t type)
{
    FirmwareHeader fields;
    fields.kind = FirmwareHeader::Kind::Image;
    fields.version = version;
    fields.deviceTypes = {type};
    std::string error;
    EXPECT_TRUE(FirmwareMaker::WriteGenerated(path, fields, 64 * 1024, 7, error)) << error;
    return path;
}

TEST_F(OnvifCameraE2E, FirmwareUploadsByCurlAreTakenRefusedOrFault)
{
    const Camera& good = kCameras[0];
    const std::string image = MakeImage(s_folder + "/good.bin", "V9.1.0 sim", kProductCode);
    // Built for product code 1026 while every camera has 1025, so the camera refuses it with 415.
    const std::string foreign = MakeImage(s_folder + "/foreign.bin", "V9.1.0 other", kProductCode + 1);
    // Each StartFirmwareUpgrade call asks for a fresh UploadUri; empty when the call failed.
    const auto uploadUri = [](const Camera& c) {
        const JsonPtr r = Zeep("call", ClientInput(c, R"(, "operation": "StartFirmwareUpgrade")"));
        return r ? Field(r.get(), "UploadUri") : std::string();
    };
    const std::string refusedUri = uploadUri(good);
    EXPECT_EQ(Curl(foreign, refusedUri), 415);
    // The address already used by the refused upload answers 404 to the right image too.
    EXPECT_EQ(Curl(image, refusedUri), 404) << "an upload address serves once";
    // The camera with onvif_firmware_fault answers 500 even for a matching image.
    EXPECT_EQ(Curl(image, uploadUri(kCameras[5])), 500);
    EXPECT_EQ(Curl(image, uploadUri(good)), 200);
    // Waits the reboot time plus one second, 2500 ms, before asking the camera again.
    std::this_thread::sleep_for(std::chrono::milliseconds(kRebootMs + 1000));
    const JsonPtr info = Zeep("call", ClientInput(good, R"(, "operation": "GetDeviceInformation")"));
    ASSERT_TRUE(info);
    EXPECT_EQ(Field(info.get(), "FirmwareVersion"), "V9.1.0 sim");
    // The version in the image header is both reported by the camera and saved in its state.
    EXPECT_EQ(Field(SavedState(0).get(), "firmware"), "V9.1.0 sim");
}

TEST_F(OnvifCameraE2E, AddressChangeMovesTheCameraAndRebootBringsItBack)
{
    // A copy, so kCameras keeps the original address while this test follows the moved camera.
    Camera moved = kCameras[0];
    const JsonPtr reply =
        Zeep("call", ClientInput(moved, R"(, "operation": "SetNetworkInterfaces", "args": {)"
                                        R"("InterfaceToken": "eth0", "NetworkInterface": {"Enabled": true,)"
                                        R"( "IPv4": {"Enabled": true, "DHCP": false, "Manual": [)"
                                        R"({"Address": "127.79.0.40", "PrefixLength": 8}]}}})"));
    ASSERT_TRUE(reply);
    // The client prints the RebootNeeded reply as "False": the new address takes effect without a
    // reboot.
    EXPECT_EQ(Field(reply.get(), "value"), "False") << "RebootNeeded";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    moved.ip = "127.79.0.40";
    const JsonPtr there = Zeep("call", ClientInput(moved, R"(, "operation": "GetDeviceInformation")"));
    ASSERT_TRUE(there);
    EXPECT_EQ(Field(there.get(), "Model"), "Cam none");
    // The first camera's state file (MAC suffix 01) holds the address at top level, not under
    // settings.onvif.
    char name[] = "/state/02514D300001.json";
    JsonPtr state(json_object_from_file((s_folder + name).c_str()), &json_object_put);
    EXPECT_EQ(Field(state.get(), "ip"), "127.79.0.40");
    ASSERT_TRUE(Zeep("call", ClientInput(moved, R"(, "operation": "SystemReboot")")));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string out;
    // curl must fail to connect within its 2 second limit while the camera reboots.
    EXPECT_NE(ProcessRunner::Run({"curl", "-s", "-m", "2", "http://127.79.0.40:8080/onvif/device_service"}, &out), 0)
        << "gone while it reboots";
    // A further 2000 ms, the reboot time plus 500 ms, before the camera must answer at its new
    // address.
    std::this_thread::sleep_for(std::chrono::milliseconds(kRebootMs + 500));
    EXPECT_TRUE(Zeep("call", ClientInput(moved, R"(, "operation": "GetDeviceInformation")")));
}

TEST_F(OnvifCameraE2E, EveryReplyKindIsSchemaValid)
{
    // zeep keeps every reply it gets: a session on a camera with both
    // media services, one on the media2-only camera with two channels, and
    // the firmware and reboot replies.
    for (const Camera& c : {kCameras[0], kCameras[4]})
        ASSERT_TRUE(Zeep("session", ClientInput(c, R"(, "brightness": 40, "width": 640, "height": 360)"))) << c.name;
    // Extra operations on the first camera so that their reply kinds are among those collected
    // too.
    for (const char* operation : {"StartFirmwareUpgrade", "GetNetworkProtocols", "GetNetworkDefaultGateway",
                                  "GetServiceCapabilities", "GetWsdlUrl", "SystemReboot"})
        ASSERT_TRUE(Zeep("call", ClientInput(kCameras[0], R"(, "operation": ")" + std::string(operation) + "\"")));
    // Every file in the replies folder is passed to the validator, including replies from the
    // earlier tests of this run.
    std::vector<std::string> command = {"/usr/bin/python3", kSchemas + "/validate.py"};
    for (const auto& entry : fs::directory_iterator(Replies()))
        command.push_back(entry.path().string());
    // Over 40 files are required, so a run in which the clients stored few replies fails instead
    // of passing on a small sample.
    ASSERT_GT(command.size(), 40u) << "too few replies collected";
    std::string out;
    // Exit status 0 means every reply passed the schema check; the validator's output is shown on
    // failure.
    EXPECT_EQ(ProcessRunner::Run(command, &out), 0) << out;
}

} // namespace
