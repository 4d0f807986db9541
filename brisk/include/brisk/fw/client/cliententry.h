#pragma once

#include <cstddef>

namespace purchase {
class IPurchaseApplication;
}

namespace brisk::fw::client {

// The start and stop of the process's client: the standby sub-frame starts it once, the main frame's
// finalisation stops it (returning after its worker has left). Both do nothing when repeated.
void startClient(purchase::IPurchaseApplication* application);
void stopClient();

// The content client's entry points, called once per frame by their users. None blocks: the first
// call posts the request to the client's worker and returns 0, later calls return 0 while it runs,
// and the first call after the worker finished (at least the third) hands out the result and frees
// the client for the next request. -33 when the client is not started, -10 while another request
// runs. The texts travel in 256-byte fields (at most 256 characters, zeros after).
constexpr int kEntryNotStarted = -33;
constexpr int kEntryBusy = -10;
constexpr size_t kEntryTextBytes = 256;

// The server check: 1, or a negative status or code.
int checkServer();
int linkExternalAccount(const char* text);
int unlinkExternalAccount(const char* text);
// 4 with the reply's four texts copied into the buffers (256 bytes each), or the failure.
int listLinkedAccounts(char* first, char* second, char* third, char* fourth);
// On success the app version goes back to its default, the account key of the reply replaces the
// client's (its file first: -8 when that cannot be written) and the result is returned.
int transferAccount(const char* text);
// `*valid` is 1 when the server took the code; a server status of -88 (a code it does not know)
// returns 1 with `*valid` 0.
int checkTransferCode(const char* text, int* valid);

}  // namespace brisk::fw::client
