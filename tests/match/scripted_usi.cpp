// A USI engine that plays a script, for the match runner's tests. Each
// argument answers one "go" in turn:
//   MOVE           "bestmove MOVE" at once
//   sleep:MS:MOVE  the same after MS milliseconds
//   resign, win    "bestmove resign", "bestmove win"
//   exit           exits without an answer (a crash)
//   silent         never answers
// Past the end of the script it resigns.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  int next = 1;
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "usi") {
      std::cout << "id name scripted\nusiok" << std::endl;
    } else if (line == "isready") {
      std::cout << "readyok" << std::endl;
    } else if (line == "quit") {
      return 0;
    } else if (line.rfind("go", 0) == 0) {
      std::string step = next < argc ? argv[next] : "resign";
      ++next;
      if (step == "exit") return 1;
      if (step == "silent") continue;
      if (step.rfind("sleep:", 0) == 0) {
        const std::size_t colon = step.find(':', 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(step.substr(6, colon - 6).c_str())));
        step = step.substr(colon + 1);
      }
      std::cout << "info depth 1 score cp 12 nodes 1 pv " << step << "\nbestmove " << step << std::endl;
    }
  }
  return 0;
}
