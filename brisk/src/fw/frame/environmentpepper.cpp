#include "brisk/fw/frame/startupdata.h"

namespace brisk::fw::frame {

// Mixed into every environment digest before anything else. The inf.dat writer links this same
// definition, so the program and the files it accepts always agree. It hides which environment a
// file names from a casual look; it protects nothing.
const char kEnvironmentPepper[kEnvironmentPepperLength + 1] =
    "lz3SE3j1FntRhRjKdCondcaRbCSCsWuU8dggXVJQ4aL8cI0jCb5y422U7xBNkMM4CGXRHoEKjWjKsVpK"
    "ObnF7xvcYu11MN2mRvEQ0XgKFOo4AXOoHsBsdP2QUG6TqFB4mmNbtxBQB7VwJBv4tyvv5B53cDBvipMO"
    "YbPHWl6koBkzZo55tzL05qNkaV6FESCtCFpgIG2R8Lz2KUTzlpdM2ovWZngbnPz5pRfWgVPija6hqT1t"
    "4QhKhRWipiswARwQGUy0g9g2Ayet6QmuLRL9b3yQtCx0pxpeLaJpF0fgQmT5NyrQsUfA9imlA2Z3aTje"
    "FosB01YdUTLjtr4vCVxuPsaW5CJXjII3YhGdwGmrHSJyExgmjuaOSutO8UjRt5RN2fz1WyYUzssHtwyn"
    "V3nqRpUhxdwzxTgXJ9mqLSmR1VyiaRrwchuJ22SgtKEFRIsswLlcnCGozJ9ibyhlK5bVXpga4XdxRn0C"
    "h958RWIot1mAYwhDxO1yDPJQUrt8L6m3zasehaWqXC1b2faw9IOfXt5QtJjsptOVTDYRHdihZg1ZLC7f"
    "6YVwN37sji0IJFqXToEVqpkRHvTzxdTcbqb9KAwoojysMyRvMMVuJSGalzsczQl8fgXZEhcDE8DtHmDJ"
    "0KOh86UMC3rXH0bz9zTUEnx4X6qzdMLeAgz8PVnUxiKPxgjMMuO7mVVG12okVKSdpHBfEge42XhpNu4C"
    "Vp48FPpIjeMQXIVVcmcPsiXNCVDAa50KKLwY3t3qMxr6M03I17QxtFUS9nkzII9yGxLZFTAW0JuaH8Re"
    "KUwmf7T0Y8VWOnsznbuiQUfPjHE8QyZyEEADVQljVFfKg4Tybh3Tz8zZmBtoNZRmDTCumQpMCGVlPGyF"
    "dVvox04EkmjzCqhd69HoYdeHSuAwn3sWIdBzMUJgR820WP9lEXAX3bS77xZwcWvy46UVyx23Z8mBqdNA"
    "Al7UlkHBliVmo4jis8GvkYK05wUeWLWcXNUYqLMFu7MnX50qVAHI2vOZdKIMXfK2z6IUcEQhbhBCgwXn"
    "qi5cWjgICmiblcU4K18Cv3QJBp6rZKgIYfnrHii2ksqPfIWjgk2VtcI8TULevGfOLLiQYemvTguhM7WY"
    "MPc1s6G3at3UfnmKhOMmzQlNfexW7v4r2LY0qbSImOENUzN2ItnoKfULMkDnVOPR0J4elCfk7MwhnP39"
    "C2ZNLSe6gwMULedL9W7iizIccsHaJNrNq5DHtBADMabiz0BapgD6UbzuIrDTgK3BLWPEp3rqoFaDcFqe";

}  // namespace brisk::fw::frame
