// One ZIP entry's raw Deflate stream made on several threads: the text is
// cut into chunks, each compressed at zlib's default level on a worker,
// primed with the 32 KiB of text before it (so the ratio stays that of one
// stream) and ended on a byte boundary, as pigz does; the pieces joined in
// order are one valid stream. The CRC-32 is combined from the chunks'.
//
// One producer thread calls append and finish; the workers are its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backup/zip_writer.h"
#include "base/error.h"

namespace norvane::backup {

class ParallelDeflate {
 public:
  // workers: the most threads started, at least one; they start as chunks
  // wait for them, and an entry of one chunk is compressed on the caller's
  // thread. chunkBytes: the text each worker takes at once.
  explicit ParallelDeflate(unsigned workers, std::size_t chunkBytes = std::size_t{1} << 20);
  ~ParallelDeflate();
  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;

  // Adds text to the entry. Waits while the workers are a few chunks
  // behind, so the memory held stays bounded.
  void append(std::string_view text);

  // Ends the entry and waits for the workers: the whole stream, or the
  // error of a chunk that failed. Call once.
  Result<DeflatedEntry> finish();

  // The workers a backup uses on this computer: the cores but one, at
  // most four (past that the reading feeding them is the limit).
  static unsigned defaultWorkers();

 private:
  struct Job {
    std::size_t index;
    std::string text;
    std::string dictionary;
    bool last;
  };
  struct Done {
    bool ready = false;
    bool ok = false;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::string packed;
  };

  void submit(bool last);
  void work();
  static Done compress(const Job& job);

  const unsigned workers_;
  const std::size_t chunkBytes_;
  const std::size_t maxQueued_;
  std::string current_;
  std::string tail_;  // the last 32 KiB of text handed out
  std::size_t next_ = 0;

  std::mutex mu_;
  std::condition_variable hasJob_, hasRoom_;
  std::deque<Job> jobs_;
  std::size_t running_ = 0;
  std::size_t idle_ = 0;  // workers waiting for a job
  std::vector<Done> done_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace norvane::backup
