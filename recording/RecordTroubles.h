#pragma once
// Trouble that keeps strategy recordings from running: a storage path that
// is missing (a disk not mounted), a recording that ended because its file
// could not be written, a recording that cannot start, a strategy switched
// off because its disks are full. The scheduler meets each on every pass;
// the log and the operator hear of it once when it begins and once when it
// is over, however many passes and devices it lasts.
#include <QString>

#include <functional>
#include <map>
#include <string>

class CRecordTroubles {
 public:
  enum class Kind { kPathMissing, kWriteFailed, kStartFailed, kStrategyOff };
  struct Episode {
    Kind kind;
    std::string path;     // the storage path concerned (GBK)
    long long since = 0;  // wall seconds (WallSeconds) of its beginning
  };
  using Teller = std::function<void(const QString& text)>;

  explicit CRecordTroubles(Teller tell) : m_tell(std::move(tell)) {}

  // Begins an episode under the key unless one runs already (a failed write
  // and the failed starts after it are one episode): logs it and tells the
  // operator. subject: the device or strategy name, path: the storage path
  // (both GBK). True when it began now.
  bool Begin(const std::string& key, Kind kind, const std::string& subject, const std::string& path,
             long long nowSeconds);
  // Ends the key's episode, when there is one: logged and told (a strategy
  // switched off ends without a word, by the operator's own hand).
  void End(const std::string& key, const std::string& subject);
  const Episode* Find(const std::string& key) const;
  // A new try of the episode's cause at that time: the next waits from it.
  void Retried(const std::string& key, long long nowSeconds);

  // The keys: one per storage path, device or strategy.
  static std::string PathKey(const std::string& storagePath) { return "path:" + storagePath; }
  static std::string DeviceKey(const char* devName, const char* devId) {
    return std::string("dev:") + devName + '\n' + devId;
  }
  static std::string StrategyKey(const char* schemeName) { return std::string("scheme:") + schemeName; }

 private:
  Teller m_tell;
  std::map<std::string, Episode> m_episodes;
};
