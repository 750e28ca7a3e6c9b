/*
 * Builds two joined network namespaces by running a list of ip commands in order, and deletes them
 * through Remove when a step fails or the object goes. The names derive from the process id, so
 * one process can hold only one such pair at a time.
 */
#include "tests/support/NamespacePair.h"

#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace kavo::test {

NamespacePair::~NamespacePair() { Remove(); }

bool NamespacePair::Make(const std::vector<std::string>& firstAddresses,
                         const std::vector<std::string>& secondAddresses, std::string* why) {
  // The process id tells the pairs of tests that run at once apart.
  const std::string tag = std::to_string(getpid());
  m_first = "kavo" + tag + "a";
  m_second = "kavo" + tag + "b";
  // Linux allows 15 characters in an interface name, hence the short prefix: process id 4194304
  // gives "kv4194304a", 10 characters.
  m_firstLink = "kv" + tag + "a";
  m_secondLink = "kv" + tag + "b";
  // Both namespaces must exist before the link step, which puts one end of the pair into each.
  std::vector<std::string> steps = {
      "ip netns add " + m_first,
      "ip netns add " + m_second,
      "ip -n " + m_first + " link add " + m_firstLink + " type veth peer name " + m_secondLink + " netns " + m_second,
  };
  for (const std::string& a : firstAddresses)
    steps.push_back("ip -n " + m_first + " addr add " + a + " dev " + m_firstLink);
  for (const std::string& a : secondAddresses)
    steps.push_back("ip -n " + m_second + " addr add " + a + " dev " + m_secondLink);
  for (const auto& [ns, link] : {std::pair{m_first, m_firstLink}, std::pair{m_second, m_secondLink}}) {
    steps.push_back("ip -n " + ns + " link set lo up");
    steps.push_back("ip -n " + ns + " link set " + link + " up");
  }
  for (const std::string& step : steps) {
    int status = -1;
    // Standard error is merged in because ip reports its failures there, and *why quotes the
    // output.
    const std::string output = RunCommand(step + " 2>&1", &status);
    if (status != 0) {
      if (why) *why = step + ": " + output;
      Remove();
      return false;
    }
  }
  return true;
}

std::string NamespacePair::Routes(const std::string& ns) { return RunCommand("ip -n " + ns + " -4 route show 2>&1"); }

void NamespacePair::Remove() {
  // Removing a namespace removes its end of the veth pair, and so the pair.
  for (const std::string& ns : {m_first, m_second})
    if (!ns.empty()) RunCommand("ip netns del " + ns + " 2>/dev/null");
  // Cleared names make a second Remove, such as the destructor's after a failed Make, do nothing.
  m_first.clear();
  m_second.clear();
}

}  // namespace kavo::test
