// BGI-style graphics operations on the emulated 640x480, 16-colour screen.
// Coordinates passed to drawing calls are relative to the current viewport and clipped to it.
#pragma once
#include <cstdint>

// Driver and mode numbers, line styles and error codes as the BGI knows them.
constexpr int DETECT = 0;
constexpr int VGA = 9;
constexpr int VGAHI = 2;
constexpr int SOLID_LINE = 0;
constexpr int DOTTED_LINE = 1;
constexpr int NORM_WIDTH = 1;
constexpr int DEFAULT_FONT = 0;
constexpr int HORIZ_DIR = 0;
constexpr int grOk = 0;
constexpr int grNotDetected = -2;

// Registers a linked driver by name ("EGAVGA", "IBM8514", "DOSVGA"); negative on failure.
int registerfarbgidriver(const char* driver_name);
// Opens the display (window or headless, see platform/host.h) and enters graphics mode.
// On failure graphresult() is non-zero and grapherrormsg() names the reason.
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
int graphresult();
const char* grapherrormsg(int errorcode);
// "DOSVGA" when the locale asks for Japanese, else "EGAVGA".
const char* getdrivername();
int getgraphmode();
// Back to graphics from text mode: the graphics screen is cleared, viewport reset to full screen.
void setgraphmode(int mode);
// Shows the 80x25 text screen; graphics can be re-entered with setgraphmode.
void restorecrtmode();
// Releases graphics and shows the text screen (the window stays until the program ends).
void closegraph();

void setviewport(int left, int top, int right, int bottom, int clip);
void clearviewport();
void setcolor(int color);
int getcolor();
void setlinestyle(int linestyle, unsigned upattern, int thickness);
void line(int x1, int y1, int x2, int y2);
void moveto(int x, int y);
void lineto(int x, int y);
void rectangle(int left, int top, int right, int bottom);
void putpixel(int x, int y, int color);
// Writes colours[0 .. n - 1] to the pixels (x, y) .. (x + n - 1, y), clipped as putpixel
// clips; the screen is marked changed once for the row, when any of its pixels changed.
void putpixel_row(int x, int y, const uint8_t* colours, int n);
// The colour index last written at (x, y); the mouse pointer is never seen here.
int getpixel(int x, int y);
void settextstyle(int font, int direction, int charsize);
// 8x8 text with its top-left corner at (x, y), transparent background, current colour.
void outtextxy(int x, int y, const char* text);
// Points palette entry `index` (0..15) at DAC register `color` (the EGA/VGA meaning).
void setpalette(int index, int color);
