/**
 * The name under which the online home service of the user's Kelmar is shown:
 * one text for the network that hands out work, the hosting channel and the
 * vault service, so every page names it the same way.
 */
export const HOME_SERVICE_NAME = 'kelmar.net'
