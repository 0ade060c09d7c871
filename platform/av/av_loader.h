// The codec libraries (libavutil, libavcodec, libavformat, libswscale, libswresample), opened on first use.
// Linked into the program they cost every fresh process about 25 ms before `main` (they bring some 130
// libraries of their own, each loaded and relocated) although most launches never decode, encode or read a
// media file; so the code that does calls them through `tvav::` here, and the first such call opens them.
// They open through the shared loader (platform/loader). A caller that can report a failure asks `tvav::load`
// first; a call before a successful load ends the program with the reason, as a missing library at the start
// would.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>
#include <utility>

// Every function of the libraries our code calls, with the library it lives in.
#define TV_AV_FUNCTIONS(X)                    \
  X(avutil, av_channel_layout_copy)           \
  X(avutil, av_channel_layout_default)        \
  X(avutil, av_dict_free)                     \
  X(avutil, av_dict_set)                      \
  X(avutil, av_frame_alloc)                   \
  X(avutil, av_frame_free)                    \
  X(avutil, av_frame_get_buffer)              \
  X(avutil, av_frame_unref)                   \
  X(avutil, av_log_set_callback)              \
  X(avutil, av_log_set_level)                 \
  X(avcodec, av_packet_alloc)                 \
  X(avcodec, av_packet_free)                  \
  X(avcodec, av_packet_rescale_ts)            \
  X(avcodec, av_packet_unref)                 \
  X(avcodec, avcodec_alloc_context3)          \
  X(avcodec, avcodec_find_decoder)            \
  X(avcodec, avcodec_find_encoder)            \
  X(avcodec, avcodec_flush_buffers)           \
  X(avcodec, avcodec_free_context)            \
  X(avcodec, avcodec_open2)                   \
  X(avcodec, avcodec_parameters_from_context) \
  X(avcodec, avcodec_parameters_to_context)   \
  X(avcodec, avcodec_receive_frame)           \
  X(avcodec, avcodec_receive_packet)          \
  X(avcodec, avcodec_send_frame)              \
  X(avcodec, avcodec_send_packet)             \
  X(avformat, av_find_best_stream)            \
  X(avformat, av_interleaved_write_frame)     \
  X(avformat, av_read_frame)                  \
  X(avformat, av_seek_frame)                  \
  X(avformat, av_write_trailer)               \
  X(avformat, avformat_alloc_output_context2) \
  X(avformat, avformat_close_input)           \
  X(avformat, avformat_find_stream_info)      \
  X(avformat, avformat_free_context)          \
  X(avformat, avformat_new_stream)            \
  X(avformat, avformat_open_input)            \
  X(avformat, avformat_write_header)          \
  X(avformat, avio_closep)                    \
  X(avformat, avio_open)                      \
  X(swscale, sws_freeContext)                 \
  X(swscale, sws_getCachedContext)            \
  X(swscale, sws_scale)                       \
  X(swresample, swr_alloc_set_opts2)          \
  X(swresample, swr_convert)                  \
  X(swresample, swr_free)                     \
  X(swresample, swr_get_out_samples)          \
  X(swresample, swr_init)

namespace tvav {

struct Table {
#define TV_AV_SLOT(lib, name) decltype(&::name) name = nullptr;
  TV_AV_FUNCTIONS(TV_AV_SLOT)
#undef TV_AV_SLOT
};

// Opens the libraries once for the process (a second caller waits for the first opening and gets its
// result); false, with the library or function that is missing in `why`, when they cannot be opened.
bool load(std::string* why = nullptr);

// Whether this process has opened them (a test's view of the launch).
bool loaded();

// The opened table (see the header's opening for a call before a successful load).
const Table& table();

// tvav::avcodec_open2(...) and so on: the same call, through the table.
#define TV_AV_CALL(lib, name)                                           \
  template <class... A>                                                 \
  inline auto name(A&&... a)->decltype(::name(std::forward<A>(a)...)) { \
    return table().name(std::forward<A>(a)...);                         \
  }
TV_AV_FUNCTIONS(TV_AV_CALL)
#undef TV_AV_CALL

}  // namespace tvav
