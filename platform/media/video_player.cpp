/*
 * Decodes the video stream of a local file with FFmpeg and feeds it to a player one picture per
 * timer tick. An item opens its file on a background queue, proves that one picture decodes, then
 * publishes the decoder and its status under a lock; from then on the main thread pulls pictures
 * from it. The player's play schedules a one-shot timer whose tick pulls a picture, shows it,
 * calls observers and schedules the next tick. Seeking moves the same decoder, so playing and
 * seeking share one position in the file.
 */
#include "platform/media/video_player.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "platform/av/av_loader.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/image.h"

// Owns the FFmpeg objects of one open file. Each pointer starts null and the free calls accept
// null, so open() can return early at any step and still release whatever was made.
struct AVPlayerItem::Decoder {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  double timeBase = 0;
  bool drained = false;
  ~Decoder() {
    tvav::sws_freeContext(sws);
    tvav::av_frame_free(&frame);
    tvav::av_packet_free(&pkt);
    tvav::avcodec_free_context(&codec);
    tvav::avformat_close_input(&fmt);
  }
  // The next decoded picture, or false at the end of the stream or on damaged data.
  bool next() {
    for (;;) {
      // Ask for a picture before reading: one packet may yield none or several. EAGAIN means the
      // codec wants more input; any other error ends the stream for the caller.
      int r = tvav::avcodec_receive_frame(codec, frame);
      if (r == 0) return true;
      if (r != AVERROR(EAGAIN)) return false;
      if (drained) return false;
      if (tvav::av_read_frame(fmt, pkt) < 0) {
        drained = true;
        // A null packet switches the codec to draining, so pictures it held back for reordering
        // still come out before the end is reported.
        tvav::avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (pkt->stream_index == stream) tvav::avcodec_send_packet(codec, pkt);
      tvav::av_packet_unref(pkt);
    }
  }
  // Seconds from the stream's own start, which need not be zero. With a time base of 1/90000 and a
  // start of 900, a timestamp of 90900 gives 1.0.
  double pts() const {
    int64_t t = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    double start = fmt->streams[stream]->start_time != AV_NOPTS_VALUE ? fmt->streams[stream]->start_time : 0;
    return t == AV_NOPTS_VALUE ? 0 : (double(t) - start) * timeBase;
  }
};

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithURL(const std::string& path) {
  std::shared_ptr<AVPlayerItem> item(new AVPlayerItem());
  item->path_ = path;
  // The captured pointer keeps the item alive until open() returns, even if the caller drops it at
  // once.
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [item] { item->open(); });
  return item;
}

// Defined here because destroying decoder_ needs the complete Decoder type.
AVPlayerItem::~AVPlayerItem() = default;

std::shared_ptr<AVPlayerItem> AVPlayerItem::openedNow(const std::string& path) {
  std::shared_ptr<AVPlayerItem> item(new AVPlayerItem());
  item->path_ = path;
  item->open();
  return item;
}

void AVPlayerItem::fail(const std::string& why) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    status_ = AVPlayerItemStatusFailed;
    error_ = why;
  }
  decoder_.reset();
  // A weak pointer, so a dropped item gets no callback. The handler is looked up when the block
  // runs, so one set after the item was created is still heard if it is in place by then.
  std::weak_ptr<AVPlayerItem> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto self = weak.lock(); self && self->statusChanged) self->statusChanged(AVPlayerItemStatusFailed);
  });
}

void AVPlayerItem::open() {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("no such file");
  if (uint64_t(st.st_size) > kMaxFileBytes) return fail("file too large");
  // Must come before any other tvav call, including those in Decoder's destructor.
  if (std::string why; !tvav::load(&why)) return fail(why);
  auto d = std::make_unique<Decoder>();
  if (tvav::avformat_open_input(&d->fmt, path_.c_str(), nullptr, nullptr) < 0 ||
      tvav::avformat_find_stream_info(d->fmt, nullptr) < 0)
    return fail("not a video file");
  const AVCodec* dec = nullptr;
  d->stream = tvav::av_find_best_stream(d->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &dec, 0);
  if (d->stream < 0 || !dec) return fail("no video in the file");
  AVStream* s = d->fmt->streams[d->stream];
  d->codec = tvav::avcodec_alloc_context3(dec);
  if (!d->codec || tvav::avcodec_parameters_to_context(d->codec, s->codecpar) < 0 ||
      tvav::avcodec_open2(d->codec, dec, nullptr) < 0)
    return fail("cannot decode the video");
  int w = d->codec->width, h = d->codec->height;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return fail("unsupported picture size");
  d->timeBase = av_q2d(s->time_base);
  d->pkt = tvav::av_packet_alloc();
  d->frame = tvav::av_frame_alloc();
  // A file whose first picture does not decode is damaged.
  if (!d->next()) return fail("damaged video");
  double duration = 0;
  if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
    duration = double(s->duration) * d->timeBase;
  else if (d->fmt->duration != AV_NOPTS_VALUE && d->fmt->duration > 0)
    duration = double(d->fmt->duration) / AV_TIME_BASE;
  AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
  // Seconds per picture: 25/1 inverts to 0.04. The clamp keeps odd rates usable as a timer
  // interval, so one picture every 2 seconds is paced as 1 second.
  double frameSeconds = rate.num > 0 && rate.den > 0 ? std::clamp(av_q2d(av_inv_q(rate)), 0.001, 1.0) : 0.04;
  // Back to the start, so the first picture is shown by the first play.
  tvav::av_seek_frame(d->fmt, d->stream, s->start_time != AV_NOPTS_VALUE ? s->start_time : 0, AVSEEK_FLAG_BACKWARD);
  tvav::avcodec_flush_buffers(d->codec);
  {
    // Decoder and status change under one lock, so a thread that reads ReadyToPlay from status()
    // also sees the finished decoder, which nextFrame and seek then use without locking.
    std::lock_guard<std::mutex> lock(mu_);
    decoder_ = std::move(d);
    duration_ = duration;
    width_ = w;
    height_ = h;
    frameSeconds_ = frameSeconds;
    status_ = AVPlayerItemStatusReadyToPlay;
  }
  std::weak_ptr<AVPlayerItem> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto self = weak.lock(); self && self->statusChanged) self->statusChanged(AVPlayerItemStatusReadyToPlay);
  });
}

AVPlayerItemStatus AVPlayerItem::status() const {
  std::lock_guard<std::mutex> lock(mu_);
  return status_;
}
std::string AVPlayerItem::error() const {
  std::lock_guard<std::mutex> lock(mu_);
  return error_;
}
double AVPlayerItem::duration() const {
  std::lock_guard<std::mutex> lock(mu_);
  return duration_;
}
int AVPlayerItem::width() const {
  std::lock_guard<std::mutex> lock(mu_);
  return width_;
}
int AVPlayerItem::height() const {
  std::lock_guard<std::mutex> lock(mu_);
  return height_;
}

// Null covers an item that is not ready, the end of the stream, a decoding error and a changed
// picture size alike; pts is written only on success.
std::shared_ptr<UIImage> AVPlayerItem::nextFrame(double& pts) {
  Decoder* d = decoder_.get();
  if (!d || !d->next()) return nullptr;
  AVFrame* f = d->frame;
  if (f->width != width_ || f->height != height_) return nullptr;  // a stream that changes size mid-way
  d->sws = tvav::sws_getCachedContext(d->sws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                      AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!d->sws) return nullptr;
  std::vector<uint8_t> bgr(size_t(f->width) * f->height * 3);
  uint8_t* dst[1] = {bgr.data()};
  // Rows are packed without padding: 1920x1080 gives a stride of 5760 and a buffer of 6,220,800
  // bytes.
  int stride[1] = {f->width * 3};
  tvav::sws_scale(d->sws, f->data, f->linesize, 0, f->height, dst, stride);
  // Read before the unref below, which clears the frame's timestamps.
  pts = d->pts();
  tvav::av_frame_unref(f);
  return UIImage::imageWithBGR24(bgr.data(), width_, height_, width_ * 3);
}

// Lands on a key frame at or before the time, so the caller must decode forward to reach the exact
// picture. With a time base of 1/90000 and a start of 900, 2 seconds becomes 180900.
bool AVPlayerItem::seek(double seconds) {
  Decoder* d = decoder_.get();
  if (!d) return false;
  AVStream* s = d->fmt->streams[d->stream];
  int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
  int64_t target = start + int64_t(seconds / d->timeBase);
  if (tvav::av_seek_frame(d->fmt, d->stream, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
  tvav::avcodec_flush_buffers(d->codec);
  // Without this, next() would report the end as soon as the flushed codec asked for input.
  d->drained = false;
  return true;
}

struct AVPlayerTimeObserver {
  double interval;
  double next;
  std::function<void(double)> block;
};

std::shared_ptr<AVPlayer> AVPlayer::playerWithPlayerItem(const std::shared_ptr<AVPlayerItem>& item) {
  std::shared_ptr<AVPlayer> p(new AVPlayer());
  p->item_ = item;
  return p;
}

AVPlayer::~AVPlayer() {
  if (timer_) timer_->invalidate();
}

void AVPlayer::play() {
  if (!item_ || rate_ == 1) return;
  rate_ = 1;
  if (item_->status() == AVPlayerItemStatusFailed) {
    rate_ = 0;
    return;
  }
  if (item_->status() == AVPlayerItemStatusUnknown) {
    // Starts when the item is ready; the item's own observer is chained, not replaced.
    if (waitingForItem_) return;
    waitingForItem_ = true;
    std::weak_ptr<AVPlayer> weak = weak_from_this();
    auto previous = item_->statusChanged;
    item_->statusChanged = [weak, previous](AVPlayerItemStatus s) {
      if (previous) previous(s);
      auto self = weak.lock();
      if (!self) return;
      self->waitingForItem_ = false;
      // A pause during the wait leaves rate_ at 0, so nothing starts.
      if (s == AVPlayerItemStatusReadyToPlay && self->rate_ == 1) self->scheduleTick();
      if (s == AVPlayerItemStatusFailed) self->rate_ = 0;
    };
    return;
  }
  if (ended_) {
    ended_ = false;
    item_->seek(0);
    current_ = 0;
  }
  scheduleTick();
}

void AVPlayer::pause() {
  rate_ = 0;
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void AVPlayer::scheduleTick() {
  if (timer_) timer_->invalidate();
  std::weak_ptr<AVPlayer> weak = weak_from_this();
  // The first picture is due at once; later ones wait one frame.
  double wait = image_ ? item_->frameSeconds_ : 0;
  timer_ = NSTimer::scheduledTimerWithTimeInterval(wait, false, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto self = weak.lock()) self->tick();
  });
}

void AVPlayer::show(const std::shared_ptr<UIImage>& image, double pts) {
  image_ = image;
  current_ = pts;
  if (auto layer = layer_.lock()) layer->contents = image;
}

void AVPlayer::tick() {
  timer_.reset();
  if (rate_ != 1) return;
  double pts = 0;
  auto image = item_->nextFrame(pts);
  if (!image) {
    // The end: the last picture stays; the time moves to the end of the item.
    rate_ = 0;
    ended_ = true;
    // In a 10 second file at 25 pictures a second the last picture sits at 9.96, so the time moves
    // to 10. The state is settled before posting, so an observer may call play() to start over.
    current_ = std::max(current_, item_->duration());
    auto item = item_;
    NSNotificationCenter::defaultCenter().postNotificationName(AVPlayerItemDidPlayToEndTimeNotification, item);
    return;
  }
  show(image, pts);
  // Iterates over a copy, since a block may add or remove observers.
  for (auto& o : std::vector<std::shared_ptr<AVPlayerTimeObserver>>(observers_)) {
    if (current_ + 1e-9 < o->next) continue;
    // The next multiple of the interval after the current time: at 1.2 with interval 0.5 that is
    // 1.5. Intervals skipped by a long frame give one call, not several.
    o->next = (std::floor(current_ / o->interval + 1e-9) + 1) * o->interval;
    o->block(current_);
  }
  // A block may have paused the player.
  if (rate_ == 1) scheduleTick();
}

void AVPlayer::seekToTime(double seconds, std::function<void(bool)> completion) {
  bool ok = item_ && item_->status() == AVPlayerItemStatusReadyToPlay;
  if (ok) {
    double target = std::clamp(seconds, 0.0, item_->duration());
    ok = item_->seek(target);
    // Decode forward from the key frame to the picture at the asked time.
    std::shared_ptr<UIImage> image;
    double pts = 0;
    while (ok) {
      auto next = item_->nextFrame(pts);
      if (!next) break;
      image = next;
      // Half a frame of tolerance picks the nearest picture: at 0.04 per frame, a target of 0.97
      // accepts the one at 0.96. If the stream ends first, the last decoded picture is used.
      if (pts + item_->frameSeconds_ / 2 >= target) break;
    }
    if (image) {
      show(image, target);
      ended_ = false;
    }
    // Rearmed in both directions, so observers fire again after a jump back and stay quiet for the
    // stretch jumped over.
    for (auto& o : observers_) o->next = (std::floor(target / o->interval + 1e-9) + 1) * o->interval;
  }
  // Queued even on failure, so the completion never runs inside this call.
  if (completion) dispatch_async(dispatch_get_main_queue(), [completion, ok] { completion(ok); });
  if (ok && rate_ == 1) scheduleTick();
}

std::shared_ptr<AVPlayerTimeObserver> AVPlayer::addPeriodicTimeObserverForInterval(double interval,
                                                                                   std::function<void(double)> block) {
  // Written as a negation so that NaN is refused too.
  if (!(interval > 0) || !block) return nullptr;
  // With next at 0, the block is called at the first picture a tick shows.
  auto o = std::make_shared<AVPlayerTimeObserver>(AVPlayerTimeObserver{interval, 0, std::move(block)});
  observers_.push_back(o);
  return o;
}

void AVPlayer::removeTimeObserver(const std::shared_ptr<AVPlayerTimeObserver>& observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// The layer holds the player strongly and the player holds the layer weakly, which avoids a cycle.
// A player feeds one layer, the last one set, and that layer stays empty until the next picture is
// shown.
std::shared_ptr<AVPlayerLayer> AVPlayerLayer::playerLayerWithPlayer(const std::shared_ptr<AVPlayer>& player) {
  auto layer = std::make_shared<AVPlayerLayer>();
  layer->player = player;
  if (player) player->setLayer(layer);
  return layer;
}
