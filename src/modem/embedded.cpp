/*
 * Presents the embedded images as payloads: the loader as one block, the modem code as a table of
 * blocks in stream order.
 */
#include "images/images.h"
#include "modem/core.h"

namespace modem {

Payload embeddedLoader() {
    return Payload{&LoaderImage, 1};
}

Payload embeddedModemCode() {
    // Payload keeps only a pointer to the table, so it must outlive the call.
    static const ImageBlock blocks[kModemCodeBlocks] = {
        {ModemCodeImage.starts[0], ModemCodeImage.lengths[0]},
        {ModemCodeImage.starts[1], ModemCodeImage.lengths[1]},
        {ModemCodeImage.starts[2], ModemCodeImage.lengths[2]},
        {ModemCodeImage.starts[3], ModemCodeImage.lengths[3]},
        {ModemCodeImage.starts[4], ModemCodeImage.lengths[4]},
        {ModemCodeImage.starts[5], ModemCodeImage.lengths[5]},
    };
    return Payload{blocks, kModemCodeBlocks};
}

}  // namespace modem
