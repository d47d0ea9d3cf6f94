// The far side of the host's request service, played by the test: it keeps each request that the plug-in sends, with
// the body that the request's codec made of it, and answers when the test says, with bytes that the same codec reads,
// as the host would.
#pragma once

#include "Sdk/Udp.h"

#include <gtest/gtest.h>

#include <set>

class ScriptedUdp final : public Com::Object<IHostUdpSender> {
public:
    struct Request {
        ComPtr<IYKData> request;
        ComPtr<IYKCmdCodec> codec;
        ComPtr<IYKNetSendSink> sink;
        std::vector<BYTE> body;
        bool answered = false;
    };

    // In the order sent.
    std::vector<Request> requests;
    // Sends are refused while this is set, as while the host is not connected.
    bool refuse = false;
    // Or these sends, counted from 0 with those refused.
    std::set<size_t> refuseAttempts;
    size_t attempts = 0;
    int refused = 0;

    STDMETHODIMP Send(IYKData* request, IYKCmdCodec* codec, IYKNetSendSink* sink) override
    {
        if (const size_t attempt = attempts++; refuse || refuseAttempts.contains(attempt)) {
            ++refused;
            return E_FAIL;
        }
        ComPtr<IYKBuffer> body;
        EXPECT_EQ(codec->CodeData(request, &body), S_OK);
        requests.push_back({request, codec, sink, std::vector<BYTE>(Bag::Bytes(body).begin(), Bag::Bytes(body).end())});
        return S_OK;
    }

    size_t Unanswered() const { return static_cast<size_t>(std::ranges::count(requests, false, &Request::answered)); }

    // The codec's reading of the bytes goes to the sink, also when a value check stopped it.
    void Reply(size_t index, std::span<const BYTE> bytes)
    {
        Request& sent = Take(index);
        ComPtr<IYKData> reply;
        ASSERT_TRUE(SUCCEEDED(sent.codec->DecodeBuffer(Util::Data::CreateYKBuffer(bytes).Get(), &reply)));
        sent.sink->OnRecvReply(reply.Get(), sent.request.Get());
    }

    void TimeOut(size_t index)
    {
        Request& sent = Take(index);
        sent.sink->OnTimeOut(sent.request.Get());
    }

private:
    Request& Take(size_t index)
    {
        Request& sent = requests.at(index);
        EXPECT_FALSE(sent.answered) << "request " << index << " was answered already";
        sent.answered = true;
        return sent;
    }
};
