// The image record buffer and file: per-pixel records written in blocks, and the replay.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr uint16_t REC_ERROR = 0xFF0E;
constexpr uint16_t REC_INTERIOR = 0xFF0F;

extern std::vector<uint16_t> GSAVE;  // 16010 words
extern std::FILE* Fdt;               // anonymous temporary file
extern int NSdr;                     // 1: images are not stored for replay
extern int Yoko, Tate;               // size of the render area

// Allocates GSAVE and opens Fdt; false when the temporary file cannot be opened.
bool open_image_file();
void close_image_file();
void gwrite(int16_t* sp);
void egwrite();
void rewind_image_file();
void retgamen();
