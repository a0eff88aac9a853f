// The hidden temporary names of pages being written, so that a run ended by
// SIGINT, SIGTERM or SIGHUP removes them before it goes: pages are renamed
// into place whole, and nothing else of the run is left behind.
#pragma once

#include <string>
#include <string_view>

namespace page {

// The hidden name a file of the site is written under before it is renamed
// into place: the same short shape whatever the page is called, so that it
// never makes a page's name too long, and one that no page can have.
std::string temporary_name(unsigned worker);

// A name temporary_name gave, in this run or another.
bool is_temporary_name(std::string_view name);

// From here on the three signals wait in a thread of their own, which
// removes the temporary files and then ends the process by the same signal.
// Call before any other thread starts, so that every thread leaves them to
// it; once per process.
void remove_temporaries_on_signal();

// Creates `name` in folder `dir` for writing (O_EXCL) and keeps it for
// removal; -1 and errno when it cannot, EINTR once a signal is ending the
// run. No file is left that was created while the removal ran.
int create_temporary(int dir, const std::string& name);

// The temporary is renamed or removed: nothing more to remove.
void forget_temporary(int dir, const std::string& name);

}  // namespace page
