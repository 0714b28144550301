// The host editor: CARRACK.BBS, one HostRecord per host BBS, with the area
// editor of the host on screen behind F2.
#pragma once

namespace carrack {

void editHosts();

}  // namespace carrack
