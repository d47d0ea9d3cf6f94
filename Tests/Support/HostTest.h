// The one fixture: a fresh host for every test, with a data folder of its own and a virtual clock. A test fails when a
// COM object of the test program or of the host outlives it.
//
//     TEST_F(HostTest, Something)
//     {
//         host().loop.Advance(1000);
//     }
#pragma once

#include "Host/Runtime.h"

#include <gtest/gtest.h>

#include <memory>

class HostTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Host::Runtime& host() { return *m_host; }
    const std::wstring& dataFolder() const { return m_options.dataFolder; }

    // What the host is made with; a test may change it before it calls Restart.
    Host::Options& options() { return m_options; }
    // Ends this host and starts another on the same data folder, as a new run of the messenger would.
    void Restart();

    static constexpr DWORD kSelfUin = 10001;

private:
    Host::Options m_options;
    std::unique_ptr<Host::Runtime> m_host;
    Com::Apartment m_apartment;
};
