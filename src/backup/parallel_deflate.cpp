/*
 * Cuts the text into chunks, queues them for worker threads and joins the packed pieces by chunk
 * index, so workers may finish in any order. The producer alone touches the chunk being filled and
 * the tail that primes the next one; the queue, the counters and the results are shared under one
 * mutex while workers run. One condition variable wakes workers for a job, the other wakes the
 * producer when a chunk is done.
 */
#include "backup/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>

namespace norvane::backup {
namespace {

constexpr std::size_t kWindow = 32 * 1024;

// text as raw Deflate at the default level. Not the last chunk: ends with a
// sync flush (an empty stored block), so the next chunk's stream follows on
// a byte boundary and no block is marked final.
bool deflateChunk(const std::string& text, const std::string& dictionary, bool last, std::string& out) {
  z_stream z{};
  // Negative window bits ask zlib for raw Deflate, without its header and checksum; 15 stands for
  // a 32 KiB window.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  bool ok = dictionary.empty() ||
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                                 static_cast<uInt>(dictionary.size())) == Z_OK;
  out.clear();
  out.resize(deflateBound(&z, static_cast<uLong>(text.size())) + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (ok) {
    const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    // The chunk goes through a single deflate call. After a sync flush, output room left over is
    // what shows that the flush was complete.
    ok = last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0 && z.avail_out > 0);
  }
  out.resize(out.size() - z.avail_out);
  out.shrink_to_fit();  // kept until the archive is written: a sixth of the room asked for
  deflateEnd(&z);
  return ok;
}

}  // namespace

unsigned ParallelDeflate::defaultWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may give 0 when unknown, which becomes one worker; 3 cores give 2 and 8
  // give 4.
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
}

// A full chunk is never shorter than the window, so it alone can supply the next dictionary. With
// 4 workers, at most 8 chunks wait or run at once.
ParallelDeflate::ParallelDeflate(unsigned workers, std::size_t chunkBytes)
    : workers_(std::max(workers, 1u)), chunkBytes_(std::max<std::size_t>(chunkBytes, kWindow)),
      maxQueued_(2 * std::size_t{workers_}) {}

ParallelDeflate::~ParallelDeflate() {
  {
    std::lock_guard lock(mu_);
    closing_ = true;
    // Drops the chunks nobody has begun, so each worker finishes at most the one in hand. The
    // joins come after the lock is released, since workers need it to leave.
    jobs_.clear();
  }
  hasJob_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ParallelDeflate::append(std::string_view text) {
  while (!text.empty()) {
    const std::size_t take = std::min(text.size(), chunkBytes_ - current_.size());
    current_.append(text.substr(0, take));
    text.remove_prefix(take);
    // Text that ends exactly on a chunk boundary leaves an empty last chunk for finish, which
    // still writes the final block.
    if (current_.size() == chunkBytes_) submit(false);
  }
}

void ParallelDeflate::submit(bool last) {
  if (last && threads_.empty()) {
    // One chunk in all (most shops' archives): no thread to start.
    Job job{next_++, std::move(current_), std::move(tail_), true};
    done_.push_back(compress(job));
    return;
  }
  // The tail is copied before it is updated below: the dictionary must be the text ahead of this
  // chunk, not the chunk's own end.
  Job job{next_++, std::move(current_), tail_, last};
  const std::string& text = job.text;
  if (text.size() >= kWindow) {
    tail_.assign(text, text.size() - kWindow, kWindow);
  } else {
    tail_.append(text);
    if (tail_.size() > kWindow) tail_.erase(0, tail_.size() - kWindow);
  }
  current_ = std::string();
  current_.reserve(chunkBytes_);
  std::unique_lock lock(mu_);
  hasRoom_.wait(lock, [&] { return jobs_.size() + running_ < maxQueued_; });
  // The result's slot is made under the lock before the job is visible, because the worker writes
  // straight to done_[index].
  if (done_.size() <= job.index) done_.resize(job.index + 1);
  jobs_.push_back(std::move(job));
  const bool start = idle_ == 0 && threads_.size() < workers_;
  lock.unlock();
  // A worker started here tests for jobs before it sleeps, so it cannot miss this one even if the
  // notification comes first.
  if (start) threads_.emplace_back([this] { work(); });
  hasJob_.notify_one();
}

ParallelDeflate::Done ParallelDeflate::compress(const Job& job) {
  Done d;
  d.ok = deflateChunk(job.text, job.dictionary, job.last, d.packed);
  d.size = job.text.size();
  d.crc = static_cast<std::uint32_t>(
      crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(job.text.data()), job.text.size()));
  d.ready = true;
  return d;
}

void ParallelDeflate::work() {
  for (;;) {
    std::unique_lock lock(mu_);
    ++idle_;
    hasJob_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
    --idle_;
    // Awake with no job means closing; the thread ends.
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    ++running_;
    lock.unlock();

    Done d = compress(job);
    const std::size_t index = job.index;
    job = Job{};  // the text is freed before the next chunk is taken

    lock.lock();
    done_[index] = std::move(d);
    --running_;
    lock.unlock();
    hasRoom_.notify_all();
  }
}

Result<DeflatedEntry> ParallelDeflate::finish() {
  submit(true);
  {
    std::unique_lock lock(mu_);
    // Once nothing is queued or running, no worker touches done_ again, so it is read below
    // without the lock.
    hasRoom_.wait(lock, [&] { return jobs_.empty() && running_ == 0; });
  }
  DeflatedEntry e;
  uLong crc = crc32_z(0L, Z_NULL, 0);
  for (Done& d : done_) {
    if (!d.ready || !d.ok) return err("deflate: compression failed");
    // Combining needs the length of the chunk's plain text, not of its packed bytes, and the
    // chunks in text order.
    crc = crc32_combine(crc, d.crc, static_cast<z_off_t>(d.size));
    e.size += d.size;
    e.compressed += d.packed.size();
    e.pieces.push_back(std::move(d.packed));
  }
  e.crc = static_cast<std::uint32_t>(crc);
  done_.clear();
  return e;
}

}  // namespace norvane::backup
