/*
 * On Windows, grabWindow copies the client area of a component's native window into a 32-bit
 * top-down DIB section through GDI, then converts its bytes into an opaque JUCE ARGB image. The
 * GDI objects are released in reverse order of creation. On other platforms it returns an invalid
 * image, and canGrabWindows reports whether grabbing is available.
 */
#include "WindowGrab.h"

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace tallowfen::test
{
#if JUCE_WINDOWS
juce::Image grabWindow (juce::Component& onDesktop)
{
    auto* peer = onDesktop.getPeer();
    // A component with no peer has no native window to read, so the result is an invalid image.
    if (peer == nullptr)
        return {};
    const auto window = static_cast<HWND> (peer->getNativeHandle());
    RECT client {};
    GetClientRect (window, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    // An empty client area, for example 0 by 0, gives an invalid image rather than a zero-sized
    // one.
    if (width <= 0 || height <= 0)
        return {};

    juce::Image image (juce::Image::ARGB, width, height, true);
    HDC screen = GetDC (window);
    HDC memory = CreateCompatibleDC (screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // A DIB section lets the code read the copied pixels directly through bits, with no extra
    // GetDIBits call.
    HBITMAP bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const auto previous = SelectObject (memory, bitmap);
    const bool copied = BitBlt (memory, 0, 0, width, height, screen, 0, 0, SRCCOPY) != 0;
    // Makes sure GDI has finished writing into bits before the loop below reads them.
    GdiFlush();

    if (copied && bits != nullptr)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
        {
            // At 32 bits per pixel a row is already DWORD-aligned, so the stride is exactly width
            // * 4 bytes, with no padding.
            const auto* row = static_cast<const juce::uint8*> (bits) + (size_t) y * (size_t) width * 4;
            // Each pixel is stored as blue, green, red, then an unused byte, so alpha is set to
            // 255 instead of being read.
            for (int x = 0; x < width; ++x)
                data.setPixelColour (x, y, juce::Colour (row[4 * x + 2], row[4 * x + 1], row[4 * x], (juce::uint8) 255));
        }
    }

    // The original bitmap is selected back in before DeleteObject, because a bitmap still selected
    // into a DC cannot be deleted.
    SelectObject (memory, previous);
    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (window, screen);
    return copied ? image : juce::Image();
}

bool canGrabWindows() noexcept { return true; }
#else
juce::Image grabWindow (juce::Component&)
{
    return {};
}

bool canGrabWindows() noexcept { return false; }
#endif
} // namespace tallowfen::test
