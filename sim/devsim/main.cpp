// devsim: plays a fleet of simulated network video devices.
#include "common/BuildSettings.h"
#include "lanprobe/wire/WireProtocol.h"
#include "sim/devsim/SimFleet.h"
#include "sim/devsim/SimLoopbackHub.h"
#include "sim/devsim/SimServices.h"

#include <errno.h>
#include <getopt.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The loop's stop descriptor, which OnSignal writes to; it is set before the signal handlers are
// installed.
int g_stopFd = -1;
// Set by --die-with-parent and read by main after parsing.
bool g_dieWithParent = false;

void OnSignal(int)
{
    const unsigned long long one = 1;
    // Writing an 8-byte count to the loop's stop descriptor is all the handler does, since write
    // is async-signal-safe.
    [[maybe_unused]] const ssize_t n = write(g_stopFd, &one, sizeof one);
}

// The name the simulator was started by: devsim in the build tree,
// quellmark-devsim when installed.
void Usage(FILE* to)
{
    std::fprintf(to,
                 "Usage: %s --fleet FILE [--state DIR] [--port N] [--wsd-port N]\n"
                 "Plays a fleet of simulated network video devices.\n"
                 "\n"
                 "Options:\n"
                 "  --fleet FILE       the fleet file (JSON, see docs/protocol.md)\n"
                 "  --state DIR        folder that keeps device state across restarts\n"
                 "  --port N           discovery port (0: any free one, printed when ready)\n"
                 "  --wsd-port N       WS-Discovery port (default 3702; 0: any free one)\n"
                 "  --die-with-parent  stop when the process that started the simulator ends\n"
                 "  -h, --help         show this help and exit\n"
                 "  --version          show the version and exit\n",
                 program_invocation_short_name);
}

bool ParsePort(const char* text, int* port)
{
    char* end = nullptr;
    // Accepts only a whole decimal number in 0..65535. An empty string, "80x" and "-1" fail, while
    // "0" passes and means any free port.
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < 0 || value > 65535)
        return false;
    *port = static_cast<int>(value);
    return true;
}

bool ParseArguments(int argc, char** argv, SimRunOptions* options)
{
    // --die-with-parent and --version have no short form; the short option string covers only f,
    // s, p, w and h.
    static const option longOptions[] = {
        {"fleet", required_argument, nullptr, 'f'},     {"state", required_argument, nullptr, 's'},
        {"port", required_argument, nullptr, 'p'},      {"wsd-port", required_argument, nullptr, 'w'},
        {"die-with-parent", no_argument, nullptr, 'd'}, {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},         {nullptr, 0, nullptr, 0}};
    for (int c; (c = getopt_long(argc, argv, "f:s:p:w:h", longOptions, nullptr)) != -1;) {
        switch (c) {
        case 'f':
            options->fleetPath = optarg;
            break;
        case 's':
            options->stateDir = optarg;
            break;
        case 'p':
            // A bad port ends parsing with false, which main turns into the usage on standard
            // error and exit status 2.
            if (!ParsePort(optarg, &options->discoveryPort))
                return false;
            break;
        case 'w':
            if (!ParsePort(optarg, &options->wsdPort))
                return false;
            break;
        case 'd':
            g_dieWithParent = true;
            break;
        case 'h':
            // Asked for, the usage is the answer: on standard output, success.
            Usage(stdout);
            std::exit(0);
        case 'V':
            std::printf("%s (Quellmark) %s\n", program_invocation_short_name, BuildSettings::kVersion);
            std::exit(0);
        // getopt_long returns '?' for an unknown option or a missing argument, after printing its
        // own message.
        default:
            return false;
        }
    }
    // A fleet file is required, and no positional arguments may be left over.
    return !options->fleetPath.empty() && optind == argc;
}

} // namespace

int main(int argc, char** argv)
{
    SimRunOptions options;
    // -1 marks a port that was not given, so an explicit 0 (any free port) stays distinct from the
    // default.
    options.discoveryPort = -1;
    options.wsdPort = -1;
    if (!ParseArguments(argc, argv, &options)) {
        Usage(stderr);
        return 2;
    }
    // A test killed by its time-out must not leave its devices playing on.
    if (g_dieWithParent && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() == 1))
        return 1;
    // The defaults from WireProtocol apply only when no port was given.
    if (options.discoveryPort < 0)
        options.discoveryPort = WireProtocol::DiscoveryPort();
    if (options.wsdPort < 0)
        options.wsdPort = WireProtocol::WsdPort();
    SimFleetFile file;
    std::string error;
    if (!file.Load(options.fleetPath, &error)) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }
    bool loopback = true;
    // CheckPlacement decides the mode; loopback stays true unless it clears it.
    if (!file.CheckPlacement(&loopback, &error) || !file.CheckLabNamespaces(&error)) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }
    SimEventLoop loop;
    std::unique_ptr<SimLoopbackHub> hub;
    if (loopback) {
        hub = std::make_unique<SimLoopbackHub>(loop);
        // In loopback mode the hub holds the discovery and WS-Discovery ports, taking free ones
        // when given 0.
        if (!hub->Open(static_cast<std::uint16_t>(options.discoveryPort),
                       static_cast<std::uint16_t>(options.wsdPort))) {
            std::fprintf(stderr, "devsim: cannot listen on the loopback ports\n");
            return 1;
        }
        // The ports actually bound replace the requested ones, so the service factories and the
        // ready line use them; in lab mode the given or default ports stay.
        options.discoveryPort = hub->ProtocolPort();
        options.wsdPort = hub->WsdPort();
    }
    SimFleet fleet(loop, file.Options(), options.stateDir);
    fleet.Confine(NetConfinement::FromEnvironment());
    fleet.AddDevices(file.Devices());
    // Services are registered after the devices are added and before the fleet starts.
    RegisterSimServices(fleet, options, hub.get());
    fleet.Start();

    // The stop descriptor is set before the handlers exist, so a signal never writes to -1.
    g_stopFd = loop.StopFd();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A peer closing a socket must not kill the simulator; a write to it fails with an error
    // instead.
    signal(SIGPIPE, SIG_IGN);

    // The ready line tells a parent reading standard output the device count, the bound ports and
    // the mode. It is flushed at once because standard output to a pipe is buffered.
    std::printf("devsim ready devices=%zu port=%d wsd_port=%d mode=%s\n", fleet.Devices().size(), options.discoveryPort,
                options.wsdPort, loopback ? "loopback" : "lab");
    std::fflush(stdout);
    loop.Run();
    // The fleet is shut down only after the loop has returned.
    fleet.Shutdown();
    return 0;
}
