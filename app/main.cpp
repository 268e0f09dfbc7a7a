// ltesynth: synthetic spectrum of a plane-parallel LTE model atmosphere.
// With no arguments: one prompt for the line-list file name, then the run in
// the working directory.
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string>

#include "driver/run_driver.h"
#include "driver/run_error.h"

namespace {

bool console_is_utf8() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v == nullptr || *v == '\0') continue;
    std::string s(v);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
  }
  return false;
}

}  // namespace

int main() {
  std::cout << lte::prompt_text(console_is_utf8()) << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    std::cerr << "ltesynth: error: no line-list file name was given on standard input\n";
    return 1;
  }
  try {
    lte::run_in_directory(".", lte::line_list_name(answer));
  } catch (const lte::RunError& e) {
    std::cerr << "ltesynth: error: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "ltesynth: internal error: " << e.what() << "\n";
    return 3;
  }
  return 0;
}
