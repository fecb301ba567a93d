export const PRODUCT_NAME = "Vorlin";
export const SHORT_NAME = "vorlin";
export const VERSION = "0.3.0";
