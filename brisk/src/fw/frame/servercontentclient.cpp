/*
 * Forwards the main frame's content-client calls to the client library and the responder, with no
 * logic of its own.
 */
#include "brisk/fw/frame/servercontentclient.h"

#include "brisk/fw/client/cliententry.h"
#include "brisk/fw/client/clientfile.h"
#include "brisk/fw/client/contentclient.h"
#include "brisk/responder/responder.h"

namespace brisk::fw::frame {

void ServerContentClient::initializeClient(::purchase::IPurchaseApplication& application, int fileMode) {
  // Set before the client starts, so that no client work runs under an earlier mode.
  client::setClientFileMode(fileMode);
  client::startClient(&application);
}

void ServerContentClient::setArchiverLogging(bool on) { client::ContentClient::instance().setArchiverLogging(on); }

void ServerContentClient::closeResponder() { responder::destroyResponderContext(nullptr); }

void ServerContentClient::shutdown() { client::stopClient(); }

}  // namespace brisk::fw::frame
