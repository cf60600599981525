++ 601 extra words
{err}no index for that request
