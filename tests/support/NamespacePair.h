#pragma once
// Two network namespaces of a test's own joined by a veth pair: a network
// segment that no packet can leave (no other link, no route beyond it). Both
// namespaces, and so the pair, go when the object does. Making them needs
// root.
#include <string>
#include <vector>

namespace kavo::test {

class NamespacePair {
 public:
  NamespacePair() = default;
  ~NamespacePair();
  NamespacePair(const NamespacePair&) = delete;
  NamespacePair& operator=(const NamespacePair&) = delete;

  // Makes them with these addresses ("10.77.0.1/24") on each end of the
  // pair, loopback and the pair up; false, with the failed step, when they
  // cannot be made here (what was made is removed).
  bool Make(const std::vector<std::string>& firstAddresses, const std::vector<std::string>& secondAddresses,
            std::string* why);
  // The namespaces' names (as `ip netns` and /run/netns know them) and their
  // ends of the pair.
  const std::string& First() const { return m_first; }
  const std::string& Second() const { return m_second; }
  const std::string& FirstLink() const { return m_firstLink; }
  const std::string& SecondLink() const { return m_secondLink; }
  // The IPv4 routes of a namespace, one a line, as `ip route` shows them.
  static std::string Routes(const std::string& ns);

 private:
  void Remove();
  std::string m_first, m_second, m_firstLink, m_secondLink;
};

}  // namespace kavo::test
