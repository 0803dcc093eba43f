/*
 * Drives a simulated device's command handler with wire messages and checks two things: the status
 * it replies with, and whether it hands back a deferred effect. The fixture loads one device from
 * fleet JSON text and builds a handler for it. Its helpers fetch a nonce, build a set-config
 * command and read a reply's status. An authenticated command needs a fresh nonce from Nonce
 * first, then Encode with a secret. A change only lands when the test calls the returned effect,
 * so each test can tell what was accepted from what was applied.
 */
#include "LanProbe.h"
#include "lanprobe/wire/WireProtocol.h"
#include "sim/devsim/SimCommandHandler.h"
#include "sim/devsim/SimFleet.h"

#include <gtest/gtest.h>

namespace {

using P = WireProtocol;
const char* kMac = "02:00:00:00:00:01";

class SimCommandHandlerTest : public ::testing::Test {
protected:
    SimCommandHandlerTest() : m_fleet(m_loop, SimFleetOptions{}, {})
    {
        SimFleetFile file;
        std::string error;
        // The device's password is "pw" and its recovery code is "rc"; the tests encode with these
        // values.
        file.LoadText(R"({"devices":[{"mac":"02:00:00:00:00:01","ip":"127.0.0.5","password":"pw",
                          "recovery_code":"rc"}]})",
                      &error);
        m_fleet.AddDevices(file.Devices());
        m_device = m_fleet.FindByMac(kMac).at(0);
        m_handler = std::make_unique<SimCommandHandler>(m_fleet, *m_device, true);
    }

    WireCommand::Nonce Nonce(std::uint32_t txid)
    {
        WireMessage request(P::NonceRequest, txid);
        request.AddText(P::Mac, kMac);
        SimCommandHandler::Effect effect;
        // The effect of a nonce request is ignored; only the nonce bytes in the reply matter to
        // the commands built later.
        const auto reply = m_handler->Handle(request, P::kCommandTtl, &effect);
        WireCommand::Nonce nonce{};
        EXPECT_TRUE(reply && reply->Bytes(P::Nonce, nonce.size(), nonce.data()));
        return nonce;
    }

    WireCommand Config(const std::string& ip)
    {
        WireCommand command;
        command.operation = LANPROBE_OP_SET_CONFIG;
        command.mac = kMac;
        command.ip = ip;
        command.mask = "255.0.0.0";
        return command;
    }

    std::uint32_t Status(const std::optional<WireMessage>& reply)
    {
        // 99 is a status no test expects, so a reply without a status field fails the comparison
        // as well as this check.
        std::uint32_t status = 99;
        EXPECT_TRUE(reply && reply->U32(P::Status, &status));
        return status;
    }

    SimEventLoop m_loop;
    SimFleet m_fleet;
    SimDevice* m_device = nullptr;
    std::unique_ptr<SimCommandHandler> m_handler;
};

} // namespace

TEST_F(SimCommandHandlerTest, RightPasswordChangesOnceAndRepeatsAnswerFromCache)
{
    WireCommand command = Config("127.0.0.9");
    command.nonce = Nonce(1);
    command.hasNonce = true;
    const std::string password = "pw";
    // The message carries transaction 2 and is signed with the right password over the nonce from
    // transaction 1.
    const WireMessage message = command.Encode(2, &password);
    SimCommandHandler::Effect effect;
    EXPECT_EQ(Status(m_handler->Handle(message, P::kCommandTtl, &effect)), P::Ok);
    ASSERT_TRUE(effect);
    effect();
    EXPECT_EQ(m_device->Net().ip, "127.0.0.9");
    SimCommandHandler::Effect again;
    // Sending the very same message again gets the same Ok answer, but no effect.
    EXPECT_EQ(Status(m_handler->Handle(message, P::kCommandTtl, &again)), P::Ok);
    EXPECT_FALSE(again) << "a retransmission changes nothing";
    // The same nonce under a new transaction is spent.
    EXPECT_EQ(Status(m_handler->Handle(command.Encode(3, &password), P::kCommandTtl, &again)), P::StaleNonce);
}

TEST_F(SimCommandHandlerTest, WrongSecretsAndForeignOrRoutedCommandsChangeNothing)
{
    WireCommand command = Config("127.0.0.9");
    command.nonce = Nonce(1);
    command.hasNonce = true;
    const std::string wrong = "guess";
    SimCommandHandler::Effect effect;
    // A wrong password gives NotAuthorised and no effect, so the address stays unchanged.
    EXPECT_EQ(Status(m_handler->Handle(command.Encode(2, &wrong), P::kCommandTtl, &effect)), P::NotAuthorised);
    EXPECT_FALSE(effect);

    WireCommand reset;
    reset.operation = LANPROBE_OP_RESET_PASSWORD;
    reset.mac = kMac;
    reset.nonce = Nonce(3);
    reset.hasNonce = true;
    const std::string password = "pw"; // the password is not the recovery code
    EXPECT_EQ(Status(m_handler->Handle(reset.Encode(4, &password), P::kCommandTtl, &effect)), P::NotAuthorised);

    WireCommand reboot;
    reboot.operation = LANPROBE_OP_REBOOT;
    reboot.mac = kMac;
    // A TTL of 254 instead of kCommandTtl makes the handler give no reply at all.
    EXPECT_FALSE(m_handler->Handle(reboot.Encode(5, nullptr), 254, &effect)) << "crossed a router";
    reboot.mac = "02:00:00:00:00:02";
    // A command for another MAC also gets no reply and no effect.
    EXPECT_FALSE(m_handler->Handle(reboot.Encode(6, nullptr), P::kCommandTtl, &effect)) << "someone else's";
    EXPECT_FALSE(effect);
    EXPECT_EQ(m_device->Net().ip, "127.0.0.5");
}

// A loopback device stays on loopback, and addresses that are not in their
// form (in the lab they become arguments of "ip") change nothing.
TEST_F(SimCommandHandlerTest, AddressesOffLoopbackOrOutOfFormAreRefused)
{
    const struct {
        const char* ip;
        const char* mask;
        const char* gateway;
    } cases[] = {
        {"10.0.0.9", "255.0.0.0", ""},
        {"127.0.0.9", "255.0.255.0", ""},
        {"127.0.0.9", "255.0.0.0", "127.0.0.1\nroute add default via 192.0.2.1"},
        {"127.0.0.9", "255.0.0.0", "127.0.0.1 dev eth0"},
    };
    std::uint32_t txid = 1;
    for (const auto& c : cases) {
        WireCommand command = Config(c.ip);
        command.operation = LANPROBE_OP_CHANGE_IP;
        command.mask = c.mask;
        command.gateway = c.gateway;
        SimCommandHandler::Effect effect;
        EXPECT_EQ(Status(m_handler->Handle(command.Encode(txid++, nullptr), P::kCommandTtl, &effect)),
                  P::InvalidArgument)
            << c.mask << " " << c.gateway;
        EXPECT_FALSE(effect);
    }
    EXPECT_EQ(m_device->Net().ip, "127.0.0.5");
}

TEST_F(SimCommandHandlerTest, GuessingIsThrottled)
{
    const std::string wrong = "guess";
    SimCommandHandler::Effect effect;
    // Each wrong guess uses its own nonce, so the refusals come from the password check and not
    // from a spent nonce.
    for (int i = 0; i < SimCommandHandler::kMaxFailures; ++i) {
        WireCommand command = Config("127.0.0.9");
        command.nonce = Nonce(100 + i);
        command.hasNonce = true;
        EXPECT_EQ(Status(m_handler->Handle(command.Encode(200 + i, &wrong), P::kCommandTtl, &effect)),
                  P::NotAuthorised);
    }
    WireCommand command = Config("127.0.0.9");
    command.nonce = Nonce(300);
    command.hasNonce = true;
    const std::string right = "pw";
    // Once kMaxFailures guesses have failed, even the right password is refused.
    EXPECT_EQ(Status(m_handler->Handle(command.Encode(301, &right), P::kCommandTtl, &effect)), P::NotAuthorised);
    EXPECT_FALSE(effect);
}
