// A tiny built-in 5x7 pixel font for printable ASCII, drawn into 8-bit
// planes (the simulator's luma) and 32-bit pictures (the library's overlay)
// alike. No font files, no shaping: cheap enough for every video frame.
#pragma once

#include <cstdint>
#include <string_view>

class BitmapFont {
public:
    static constexpr int kGlyphWidth = 5;
    static constexpr int kGlyphHeight = 7;
    static constexpr int kAdvance = 6; // glyph and one column of space

    // A picture to draw into: pixelBytes bytes a pixel, rows stride bytes apart.
    struct Surface {
        uint8_t* data = nullptr;
        int width = 0;
        int height = 0;
        int stride = 0;
        int pixelBytes = 1;
    };

    // Seven rows, bit 4 the leftmost column. Characters outside printable
    // ASCII show as '?'.
    static const uint8_t* Glyph(char c);
    static int TextWidth(std::string_view text, int scale) { return static_cast<int>(text.size()) * kAdvance * scale; }
    static int TextHeight(int scale) { return kGlyphHeight * scale; }

    // Draws the text with its top left corner at (x, y), every font pixel a
    // scale x scale square of `pixel` (pixelBytes bytes), clipped to the surface.
    static void Draw(const Surface& surface, int x, int y, std::string_view text, int scale, const uint8_t* pixel);
    // Fills a rectangle, clipped (the backdrop that keeps text readable).
    static void Fill(const Surface& surface, int x, int y, int width, int height, const uint8_t* pixel);
};
