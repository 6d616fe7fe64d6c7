// A real terminal for the start command's tests: a tmux server with an
// interactive bash of a test user.
#ifndef START_COMMAND_SUPPORT_H
#define START_COMMAND_SUPPORT_H

#include <string>
#include <vector>

#include "installation_support.h"
#include "vaktest.h"

namespace vaktest::start_command {

class Terminal : vaktest::NotCopyable {
public:
    explicit Terminal(const installation::TestUser& user);
    ~Terminal();

    // Keys, as tmux send-keys names them.
    void send(const std::vector<std::string>& keys);
    std::string screen();
    // Waits (at most 30 s) until the screen shows `text`.
    bool waitFor(const std::string& text);
    size_t prompts();  // how many prompts the screen shows

private:
    vaktest::RunResult tmux(std::vector<std::string> args);
    std::string socket_;
};

}  // namespace vaktest::start_command

#endif
