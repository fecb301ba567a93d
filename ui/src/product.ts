export const PRODUCT_NAME = "Vorlin";
export const VERSION = "0.3.0";
