/*
 * Tests how CServiceRequestReader reads requests arriving as datagrams on a Unix socket in a
 * temporary root. A command ties the reader to its sender, and fields from any other sender wait
 * until a later command. DiscardRest drops what a refused sender still sends. Fields must be
 * exactly four bytes, and text fields always come back terminated and at most 511 characters long.
 * Each test sends from CServiceClient sockets and reads with the fixture's reader.
 */
#include "service_request.h"
#include "service_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "sandbox_path.h"
#include "temp_root.h"

namespace {

class ServiceRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Create(root_.at("/var/qvserver/r.socket").c_str()));
        // With a 200 ms time-out, a read that finds nothing pending fails soon, so the
        // EXPECT_FALSE reads end the tests quickly instead of blocking.
        server_.SetTimeout(200);
    }
    qv::test::TempRoot root_;
    CSocket server_;
    CServiceRequestReader reader_{server_};
};

TEST_F(ServiceRequestTest, FieldsComeOnlyFromTheSenderOfTheCommand)
{
    CServiceClient a("/var/qvserver/r.socket"), b("/var/qvserver/r.socket");
    ASSERT_TRUE(a.SendFields({10}));
    ASSERT_TRUE(b.SendFields({20, 21}));
    ASSERT_TRUE(a.SendFields({11}));
    int32_t v = 0;
    // The first datagram in the queue is a's 10, so a becomes the sender that the following field
    // reads are limited to.
    ASSERT_TRUE(reader_.ReadCommand(&v));
    EXPECT_EQ(v, 10);
    ASSERT_TRUE(reader_.ReadField(&v));
    EXPECT_EQ(v, 11);   // b's datagrams were set aside, not mixed in
    EXPECT_FALSE(reader_.ReadField(&v));
    const int32_t answer = 1;
    // The reply goes to the sender of the current command, so only a can read it.
    ASSERT_TRUE(reader_.Reply(&answer, 4));
    int32_t got = 0;
    ASSERT_TRUE(a.ReadReply(&got, 4));

    // The next command is taken from b's datagrams that were set aside, in the order b sent them:
    // 20, then 21.
    ASSERT_TRUE(reader_.ReadCommand(&v));
    EXPECT_EQ(v, 20);
    ASSERT_TRUE(reader_.ReadField(&v));
    EXPECT_EQ(v, 21);
}

TEST_F(ServiceRequestTest, LeftoversOfARefusedRequestAreDropped)
{
    // Which datagrams go is the point here, not how long the window lasts: a window no stall of
    // a loaded machine outlasts.
    reader_.SetDiscardWindow(std::chrono::minutes(5));
    CServiceClient a("/var/qvserver/r.socket"), b("/var/qvserver/r.socket");
    // After the command 26 and the field 3 are read, the fields 0 and 26 are still queued and
    // become leftovers.
    ASSERT_TRUE(a.SendFields({26, 3, 0, 26}));
    int32_t v = 0;
    ASSERT_TRUE(reader_.ReadCommand(&v));
    ASSERT_TRUE(reader_.ReadField(&v));
    EXPECT_EQ(v, 3);
    // Drops a's queued 0 and 26 and starts the window, so a's later 2 is dropped on arrival and
    // never read as a command.
    reader_.DiscardRest();
    ASSERT_TRUE(a.SendFields({2}));   // still on its way when refused
    ASSERT_TRUE(b.SendFields({5}));
    ASSERT_TRUE(reader_.ReadCommand(&v));
    EXPECT_EQ(v, 5);
    // The queue is empty after b's 5, so the read fails once the 200 ms time-out runs out.
    EXPECT_FALSE(reader_.ReadCommand(&v));
}

TEST_F(ServiceRequestTest, FieldsOfAnotherSizeAreNotFields)
{
    CServiceClient a("/var/qvserver/r.socket");
    ASSERT_TRUE(a.SendFields({1}));
    sockaddr_un to{};
    ASSERT_TRUE(qv::makeUnixAddress(root_.at("/var/qvserver/r.socket"), to));
    // A 2-byte datagram from the same sender is not a four-byte field, so the ReadField below
    // fails instead of taking it as one.
    ASSERT_TRUE(a.Socket().Write("xy", 2, reinterpret_cast<sockaddr*>(&to), sizeof to));
    int32_t v = 0;
    ASSERT_TRUE(reader_.ReadCommand(&v));
    EXPECT_FALSE(reader_.ReadField(&v));
}

TEST_F(ServiceRequestTest, TextFieldsAreTerminatedAndCutTo511Characters)
{
    CServiceClient a("/var/qvserver/r.socket");
    sockaddr_un to{};
    ASSERT_TRUE(qv::makeUnixAddress(root_.at("/var/qvserver/r.socket"), to));
    auto raw = [&](const std::string& bytes) {
        return a.Socket().Write(bytes.data(), static_cast<int>(bytes.size()), reinterpret_cast<sockaddr*>(&to),
                                sizeof to);
    };
    const std::string long600(600, 'u');
    ASSERT_TRUE(a.SendFields({26}));
    ASSERT_TRUE(a.SendText("http://h/x"));
    ASSERT_TRUE(raw(std::string(512, 'a')));     // no terminator in the whole field
    ASSERT_TRUE(raw(long600));                    // an overlong datagram
    ASSERT_TRUE(raw(std::string("ab\0cd", 5)));   // bytes after the NUL are not text
    ASSERT_TRUE(a.SendText(long600.c_str()));     // the client cuts before sending
    ASSERT_TRUE(raw(""));
    int32_t v = 0;
    ASSERT_TRUE(reader_.ReadCommand(&v));
    char text[kServiceTextFieldMax];
    // A field of 512 bytes with no NUL and a 600-byte datagram are each cut to 511 characters.
    // "ab\0cd" ends at its NUL, and the empty datagram becomes an empty string.
    const std::string expected[] = {"http://h/x", std::string(511, 'a'), std::string(511, 'u'), "ab",
                                    std::string(511, 'u'), ""};
    for (const std::string& e : expected) {
        // Filling the buffer with 'z' first means a matching string proves the reader wrote the
        // terminator itself, rather than finding one left over from an earlier field.
        std::memset(text, 'z', sizeof text);
        ASSERT_TRUE(reader_.ReadTextField(text));
        EXPECT_EQ(std::string(text), e);
    }
    EXPECT_FALSE(reader_.ReadTextField(text));   // nothing more came within the time-out
}

} // namespace
