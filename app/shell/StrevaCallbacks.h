#pragma once
// The streaming client's callbacks as start-up registers them: the five record callbacks and
// the gap callback, all into the plot container.

class PlotContainer;
namespace KorStreva {
class StrevaClient;
}

/// Registers every callback with `container` (which must outlive the client's deliveries).
void AttachStrevaCallbacks(KorStreva::StrevaClient& client, PlotContainer& container);
