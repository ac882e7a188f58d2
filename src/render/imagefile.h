// The image record buffer and file: per-pixel records written in blocks, and the replay.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr uint16_t REC_ERROR = 0xFF0E;
constexpr uint16_t REC_INTERIOR = 0xFF0F;

// A block of the file is GSAVE_BLOCK words; its first RECORDS_PER_BLOCK slots hold records.
constexpr int GSAVE_WORDS = 16010;
constexpr int GSAVE_BLOCK = 16000;
constexpr int RECORDS_PER_BLOCK = 15999;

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

// Stores one record at GSAVE[*sp], advances *sp and lets gwrite flush a full block.
void store_record(int16_t* sp, uint16_t rec);
// Stores recs[0 .. n - 1] as n calls of store_record would.
void store_records(int16_t* sp, const uint16_t* recs, int n);

// Whether the records in Fdt are those of a render that reached its last pixel. A render
// stopped by the user (or abandoned on FUNCERR) leaves it false: its file holds leftovers
// behind the stop, so the fractal mode must compute such a picture again, not replay it.
bool last_render_complete();
void set_render_complete(bool complete);
