#pragma once

#include "UpdateConnection.h"

namespace tallowfen::update::test
{

/** The scripted server of https_server.py, which https_harness.sh starts on loopback. */
inline juce::String server (const juce::String& path, int port = 443)
{
    return "https://127.0.0.1" + (port == 443 ? juce::String() : ":" + juce::String (port)) + path;
}

/** Every request the server has seen so far, one "port path" per line. */
inline juce::StringArray serverLog()
{
    Connection c;
    const auto got = c.get (server ("/log"), 1 << 20);
    return juce::StringArray::fromLines (got.body.toString());
}

} // namespace tallowfen::update::test
